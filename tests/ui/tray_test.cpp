#include "tests/ui/uitestkit.h"
#include "ui/components/timepicker.h"
#include "ui/forms/fHlavni.h"
#include "ui/forms/warningwindow.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

using namespace uitest;

namespace {

// The program's own warning window, while it shows.
ui::WarningWindow* warningWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<ui::WarningWindow*>(w); found != nullptr && w->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

class TrayTest : public ShownWindow {
protected:
    void beforeShow() override {
        window->setTrayAvailable([this] { return trayPresent; });
    }

    // What the notification area reports for the icon.
    void clickIcon(QSystemTrayIcon::ActivationReason reason = QSystemTrayIcon::Trigger) {
        emit part<QSystemTrayIcon>(tray(), "ctiTrayIkona")->activated(reason);
    }
    void arm() {
        dtpVyberCas()->writeTime(at(1, 0, 0));
        QTest::mouseClick(btnStart(), Qt::LeftButton);
        ASSERT_TRUE(armed());
    }
    // Armed a second over a minute, hidden: the warning comes a second later.
    void armOverAMinuteAndHide() {
        QTest::mouseClick(btnReset(), Qt::LeftButton);
        dtpVyberCas()->writeTime(at(0, 1, 1));
        QTest::mouseClick(btnStart(), Qt::LeftButton);
        QTest::mouseClick(btnMinimalizovat(), Qt::LeftButton);
    }
    // The pictures the icon shows over a while, each change once.
    std::vector<int> picturesOver(int ms) {
        std::vector<int> seen{tray().IconIndex()};
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QTest::qWait(5);
            if (tray().IconIndex() != seen.back()) {
                seen.push_back(tray().IconIndex());
            }
        }
        return seen;
    }

    bool trayPresent = true;
};

} // namespace

TEST_F(TrayTest, AtStartTheIconIsStillDarkWithTheNotSetHint) {
    EXPECT_TRUE(tray().IconVisible());
    EXPECT_EQ(tray().IconIndex(), 0);
    EXPECT_FALSE(tray().CycleIcons());
    EXPECT_EQ(tray().CycleInterval(), 40);
    EXPECT_EQ(tray().Hint(), "Zhasník není nastaven");
    EXPECT_EQ(tray().ShellBehaviour(), 1);
    EXPECT_EQ(tray().IconList()->size(), 7u);
}

TEST_F(TrayTest, MinimiseWhileIdleHidesWithAStillIcon) {
    QTest::mouseClick(btnMinimalizovat(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(tray().CycleIcons());
    EXPECT_EQ(tray().IconIndex(), 0);
    EXPECT_EQ(tray().Hint(), "Zhasník není aktivní");
}

TEST_F(TrayTest, MinimiseWhileArmedCyclesThroughTheSevenPictures) {
    arm();
    QTest::mouseClick(btnMinimalizovat(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(tray().CycleIcons());
    EXPECT_EQ(tray().Hint(), "Zhasník je spuštěn");
    const std::vector<int> seen = picturesOver(400);
    ASSERT_GE(seen.size(), 8u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], static_cast<int>(i % 7)) << i; // 0 first, then one step at a time
    }
}

TEST_F(TrayTest, ClickRestoresWhereItWasStopsTheCycleAndTheScheduleGoesOn) {
    const QPoint place = window->pos();
    arm();
    QTest::mouseClick(btnMinimalizovat(), Qt::LeftButton);
    QTest::qWait(100);
    clickIcon();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(window->pos(), place);
    EXPECT_FALSE(tray().CycleIcons());
    EXPECT_EQ(tray().IconIndex(), 0);
    EXPECT_EQ(tray().Hint(), "Zhasník není aktivní");
    EXPECT_TRUE(armed());
}

TEST_F(TrayTest, TheWarningGoesToTheDesktopNoticeFirstAndOnlyItsOwnClickBringsTheWindowBack) {
    struct Asked {
        QString text;
        std::function<void()> clicked;
    };
    std::vector<Asked> asked;
    bool serviceThere = true;
    window->setDesktopNotice([&](const ui::TfrmHlavni::Notice& notice,
                                 const ui::PowerOffWarning::Shown& shown,
                                 const ui::PowerOffWarning::Invoked& invoked) {
        asked.push_back(
            {notice.text, [invoked] { invoked(scheduling::WarningChoice::ShowWindow); }});
        shown(serviceThere, serviceThere);
        return [] {};
    });
    const auto stray = [&] {
        emit part<QSystemTrayIcon>(tray(), "ctiTrayIkona")->messageClicked();
    };
    armOverAMinuteAndHide();
    ASSERT_FALSE(window->isVisible());
    // Qt reports another program's notice being clicked as this icon's
    // message: with no notice of the icon's up, nothing happens.
    stray();
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 1; }, 3000));
    EXPECT_EQ(asked[0].text, "Počítač se za minutu vypne.");
    stray(); // the desktop's notice is not the icon's: still nothing
    EXPECT_FALSE(window->isVisible());
    asked[0].clicked();
    EXPECT_TRUE(window->isVisible());
    // No service: the program's own window is the warning, and no notice
    // of the icon's is up beside it, so a stray click is still nothing.
    serviceThere = false;
    armOverAMinuteAndHide();
    ASSERT_FALSE(window->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 2; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([] { return warningWindow() != nullptr; }, 3000));
    stray();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(TrayTest, TheWarningsButtonsPostponeOrCancelOnlyTheArmingItWarnedOf) {
    struct Asked {
        ui::TfrmHlavni::NoticeActions actions;
        ui::PowerOffWarning::Invoked invoked;
    };
    std::vector<Asked> asked;
    window->setDesktopNotice([&](const ui::TfrmHlavni::Notice& notice,
                                 const ui::PowerOffWarning::Shown& shown,
                                 const ui::PowerOffWarning::Invoked& invoked) {
        asked.push_back({notice.actions, invoked});
        shown(true, true);
        return [] {};
    });
    armOverAMinuteAndHide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 1; }, 3000));
    using scheduling::WarningChoice;
    const ui::TfrmHlavni::NoticeActions offered{{WarningChoice::Postpone, "Odložit o 10 minut"},
                                                {WarningChoice::Cancel, "Zrušit vypnutí"}};
    EXPECT_EQ(asked[0].actions, offered);

    // Postponed: ten minutes more, still armed and hidden, the icon cycling.
    asked[0].invoked(WarningChoice::Postpone);
    const std::int64_t left = scheduling::TimeOfDayMs(dtpVyberCas()->Time()) / 1000;
    EXPECT_GE(left, 10 * 60 + 55);
    EXPECT_LE(left, 11 * 60);
    EXPECT_EQ(
        pnlNahradniCas()->text().toStdString(),
        scheduling::LongTimeText(dtpVyberCas()->Time(), scheduling::TimeSettings::builtFor()));
    EXPECT_TRUE(armed());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(tray().CycleIcons());

    // A notice of an arming that ended does nothing to the next one.
    armOverAMinuteAndHide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 2; }, 3000));
    asked[0].invoked(WarningChoice::Cancel);
    EXPECT_TRUE(armed());
    // Its own cancels it, as Reset does, and the icon says so.
    asked[1].invoked(WarningChoice::Cancel);
    EXPECT_FALSE(armed());
    EXPECT_EQ(btnStart()->text(), "&Start");
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(tray().CycleIcons());
    EXPECT_EQ(tray().Hint(), "Zhasník není aktivní");
    EXPECT_EQ(power.requests, 0);
}

// The user's choices on one notice, in any order and as often as the
// service sends them: a click brings the window back whenever it comes, a
// cancel cancels while its schedule lasts (postponed by it too), a postpone
// moves the moment once.
TEST_F(TrayTest, EveryChoiceOnTheNoticeActsWhileItsScheduleLasts) {
    using scheduling::WarningChoice;
    constexpr WarningChoice click = WarningChoice::ShowWindow; // a click on the notice
    constexpr WarningChoice postpone = WarningChoice::Postpone;
    constexpr WarningChoice cancel = WarningChoice::Cancel;
    const struct {
        std::vector<WarningChoice> choices;
        bool armed;
        int postponed;
    } cases[] = {
        {{click, cancel}, false, 0},
        {{postpone, cancel}, false, 1},
        {{click, postpone, postpone, click, cancel}, false, 1},
        {{cancel, postpone, click}, false, 0},
        {std::vector<WarningChoice>(1000, postpone), true, 1},
        {{cancel, cancel}, false, 0},
    };
    const auto nameOf = [](WarningChoice choice) {
        return choice == click ? "click" : choice == postpone ? "postpone" : "cancel";
    };
    for (const auto& c : cases) {
        ui::PowerOffWarning::Invoked choose;
        int withdrawn = 0;
        window->setDesktopNotice([&](const ui::TfrmHlavni::Notice&,
                                     const ui::PowerOffWarning::Shown& shown,
                                     const ui::PowerOffWarning::Invoked& invoked) {
            choose = invoked;
            shown(true, true);
            return [&withdrawn] { ++withdrawn; };
        });
        armOverAMinuteAndHide();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(choose); }, 3000));
        const std::int64_t before = scheduling::TimeOfDayMs(dtpVyberCas()->Time()) / 1000;
        for (const WarningChoice choice : c.choices) {
            choose(choice);
        }
        const std::int64_t after = scheduling::TimeOfDayMs(dtpVyberCas()->Time()) / 1000;
        const std::string name =
            std::string(nameOf(c.choices.front())) + "…" + nameOf(c.choices.back());
        EXPECT_EQ(armed(), c.armed) << name;
        if (c.armed) {
            EXPECT_NEAR(after - before, 600 * c.postponed, 2) << name;
        }
        // A click anywhere in them brought the window back.
        const bool clicked =
            std::find(c.choices.begin(), c.choices.end(), click) != c.choices.end();
        EXPECT_EQ(window->isVisible(), clicked) << name;
        // Postponed or cancelled, the notice was withdrawn, once.
        EXPECT_EQ(withdrawn, 1) << name;
        EXPECT_EQ(power.requests, 0) << name;
        window->hide();
    }
}

TEST_F(TrayTest, ANoticeIsWithdrawnOnceItsScheduleEndsPausesOrIsArmedAnew) {
    int shownNotices = 0;
    int withdrawn = 0;
    window->setDesktopNotice([&](const ui::TfrmHlavni::Notice&,
                                 const ui::PowerOffWarning::Shown& shown,
                                 const ui::PowerOffWarning::Invoked&) {
        ++shownNotices;
        shown(true, true);
        return [&withdrawn] { ++withdrawn; };
    });
    // Armed a second over a minute: the warning a second later.
    const auto warned = [&] {
        const int before = shownNotices;
        dtpVyberCas()->writeTime(at(0, 1, 1));
        QTest::mouseClick(btnStart(), Qt::LeftButton);
        return QTest::qWaitFor([&] { return shownNotices == before + 1; }, 3000);
    };
    ASSERT_TRUE(warned());
    EXPECT_EQ(withdrawn, 0);
    QTest::mouseClick(btnStart(), Qt::LeftButton); // Pauza
    EXPECT_EQ(withdrawn, 1);
    QTest::mouseClick(btnReset(), Qt::LeftButton); // nothing left to withdraw
    EXPECT_EQ(withdrawn, 1);
    ASSERT_TRUE(warned());
    window->scheduleFromOutside(scheduling::Mode::Countdown, at(0, 5, 0)); // armed anew
    EXPECT_EQ(withdrawn, 2);
    QTest::mouseClick(btnReset(), Qt::LeftButton);
    EXPECT_EQ(withdrawn, 2);
}

TEST_F(TrayTest, APowerOffThatWouldBeRefusedIsToldInTheHintWhileArmed) {
    power.readiness.obstacle = scheduling::PowerOffObstacle::NeedsPassword;
    const QString why =
        QStringLiteral("Počítač se v nastavený čas sám nevypne: vypnutí vyžaduje heslo správce.");
    BoxWatcher watcher;
    arm();
    ASSERT_EQ(watcher.boxes(1).size(), 1);
    EXPECT_EQ(watcher.boxes(1)[0].text, why);
    QTest::mouseClick(btnMinimalizovat(), Qt::LeftButton);
    EXPECT_EQ(tray().Hint(), QStringLiteral("Zhasník je spuštěn\n") + why);

    // Fine the next time: the hint is the plain one, and no box comes.
    clickIcon();
    QTest::mouseClick(btnReset(), Qt::LeftButton);
    power.readiness.obstacle = scheduling::PowerOffObstacle::None;
    arm();
    QTest::mouseClick(btnMinimalizovat(), Qt::LeftButton);
    EXPECT_EQ(tray().Hint(), "Zhasník je spuštěn");
    QTest::qWait(200);
    EXPECT_EQ(watcher.boxes(1, 0).size(), 1);
}

TEST_F(TrayTest, OnlyALeftClickRestores) {
    QTest::mouseClick(btnMinimalizovat(), Qt::LeftButton);
    for (auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick,
                        QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Unknown}) {
        clickIcon(reason);
        EXPECT_FALSE(window->isVisible()) << reason;
    }
    EXPECT_EQ(tray().native().contextMenu(), nullptr);
    clickIcon();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(TrayTest, ClickWhileShownOnlyChangesTheHint) {
    clickIcon();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(tray().Hint(), "Zhasník není aktivní");
    EXPECT_EQ(tray().IconIndex(), 0);
}

TEST_F(TrayTest, WithoutANotificationAreaTheWindowStaysOnTheTaskbar) {
    trayPresent = false;
    arm();
    QTest::mouseClick(btnMinimalizovat(), Qt::LeftButton);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isMinimized());
    EXPECT_TRUE(tray().CycleIcons()); // shows if a tray appears later
    EXPECT_EQ(tray().Hint(), "Zhasník je spuštěn");
}

TEST_F(TrayTest, WithoutANotificationAreaBringingTheWindowBackIsTheClick) {
    trayPresent = false;
    arm();
    QTest::mouseClick(btnMinimalizovat(), Qt::LeftButton);
    ASSERT_TRUE(window->isMinimized());
    window->showNormal(); // from the taskbar
    EXPECT_FALSE(tray().CycleIcons());
    EXPECT_EQ(tray().IconIndex(), 0);
    EXPECT_EQ(tray().Hint(), "Zhasník není aktivní");
    EXPECT_TRUE(armed());
    // An ordinary minimise and restore later leaves the icon alone.
    tray().setHint(QStringLiteral("x"));
    window->showMinimized();
    window->showNormal();
    EXPECT_EQ(tray().Hint(), "x");
}

TEST_F(TrayTest, CaptionBarMinimiseLeavesTheIconAlone) {
    window->showMinimized();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(tray().Hint(), "Zhasník není nastaven");
    clickIcon();
    EXPECT_FALSE(window->isMinimized());
}

TEST_F(TrayTest, CountdownRunningOutWhileHiddenKeepsTheIconCycling) {
    dtpVyberCas()->writeTime(at(0, 0, 1));
    QTest::mouseClick(btnStart(), Qt::LeftButton);
    QTest::mouseClick(btnMinimalizovat(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return power.requests == 1; }, 4000));
    EXPECT_TRUE(tray().CycleIcons());
    EXPECT_EQ(tray().Hint(), "Zhasník je spuštěn");
    EXPECT_FALSE(window->isVisible());
}

// A later start's schedule (and its --hidden) leaves the icon as the table
// of tray states has it: hidden and armed is cycling with "je spuštěn".
TEST_F(TrayTest, ALaterStartThatArmsAHiddenWindowLeavesTheIconCycling) {
    struct Case {
        const char* name;
        std::function<void()> before; // from a shown, idle window
        bool hiddenOption;            // the later start's --hidden
    };
    const std::vector<Case> cases = {
        {"hidden idle", [&] { QTest::mouseClick(btnMinimalizovat(), Qt::LeftButton); }, false},
        {"hidden paused",
         [&] {
             arm();
             QTest::mouseClick(btnStart(), Qt::LeftButton); // Pauza
             QTest::mouseClick(btnMinimalizovat(), Qt::LeftButton);
         },
         false},
        {"hidden armed",
         [&] {
             arm();
             QTest::mouseClick(btnMinimalizovat(), Qt::LeftButton);
         },
         false},
        {"shown, then --in --hidden", [] {}, true},
        {"hidden armed, then --in --hidden",
         [&] {
             arm();
             QTest::mouseClick(btnMinimalizovat(), Qt::LeftButton);
         },
         true},
    };
    for (const auto& c : cases) {
        SetUp();
        c.before();
        window->scheduleFromOutside(scheduling::Mode::Countdown, at(0, 1, 0));
        if (c.hiddenOption) {
            window->btnMinimalizovatClick();
        }
        EXPECT_TRUE(armed()) << c.name;
        EXPECT_FALSE(window->isVisible()) << c.name;
        EXPECT_TRUE(tray().CycleIcons()) << c.name;
        EXPECT_EQ(tray().Hint(), "Zhasník je spuštěn") << c.name;
        clickIcon(); // and the way back still works
        EXPECT_TRUE(window->isVisible()) << c.name;
        EXPECT_FALSE(window->isMinimized()) << c.name;
        EXPECT_FALSE(tray().CycleIcons()) << c.name;
    }
}

TEST_F(TrayTest, ALaterHiddenStartWhileHiddenOnlyUpdatesTheIcon) {
    QTest::mouseClick(btnMinimalizovat(), Qt::LeftButton);
    window->btnMinimalizovatClick(); // a later start's --hidden
    QTest::qWait(50);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(tray().CycleIcons());
    EXPECT_EQ(tray().Hint(), "Zhasník není aktivní");
}

TEST(TrayIconComponent, IndexPastTheEndGivesTheLastImage) {
    ui::TrayIcon icon;
    std::vector<QIcon> images(7);
    icon.setIconList(&images);
    for (auto [written, shown] :
         std::vector<std::pair<int, int>>{{3, 3}, {7, 6}, {99, 6}, {0, 0}}) {
        icon.setIconIndex(written);
        EXPECT_EQ(icon.IconIndex(), shown) << written;
    }
    icon.setIconIndex(4);
    icon.setCycleIcons(true); // starts from image 0 at once
    EXPECT_EQ(icon.IconIndex(), 0);
    icon.setCycleIcons(false);
    EXPECT_EQ(icon.IconIndex(), 0);
    icon.setHint(QString(200, QLatin1Char('x')));
    EXPECT_EQ(icon.Hint().size(), 200);
    EXPECT_EQ(icon.native().toolTip(), QString(126, QLatin1Char('x')) + QChar(0x2026));
    // The shell shows no more: cut at a word, and said so.
    const QString words = QStringLiteral("Zhasník je spuštěn\n") + QString(12, QLatin1Char('w')) +
                          QString(" slovo").repeated(20);
    icon.setHint(words);
    const QString shown = icon.native().toolTip();
    EXPECT_LE(shown.size(), 127);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("slovo") + QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(words.startsWith(shown.chopped(1)));
}

// Nobody can see the desktop: the pictures stand still, the icon still
// counts as cycling, and it goes on from where it stood once seen again.
TEST(TrayIconComponent, StandsStillWhileNobodyCanSeeIt) {
    // Outlives the icon, which lets its last watch go as it goes.
    bool released = false;
    struct Watch : ui::TrayIcon::Watching {
        explicit Watch(bool& released) : released_(released) { released_ = false; }
        ~Watch() override { released_ = true; }
        bool& released_;
    };
    ui::TrayIcon icon;
    std::vector<QIcon> images(7);
    icon.setIconList(&images);
    std::function<void(bool)> tell;
    int watches = 0;
    icon.setSeenWatch([&](std::function<void(bool)> seen) {
        ++watches;
        tell = std::move(seen);
        return std::unique_ptr<ui::TrayIcon::Watching>(std::make_unique<Watch>(released));
    });
    EXPECT_EQ(watches, 0) << "asked before the icon cycles";
    icon.setCycleIcons(true);
    ASSERT_EQ(watches, 1);
    EXPECT_TRUE(icon.stepping());
    QTest::qWait(100);
    tell(false);
    const int stoodAt = icon.IconIndex();
    EXPECT_FALSE(icon.stepping());
    EXPECT_TRUE(icon.CycleIcons());
    QTest::qWait(150);
    EXPECT_EQ(icon.IconIndex(), stoodAt);
    tell(true);
    EXPECT_TRUE(icon.stepping());
    EXPECT_EQ(icon.IconIndex(), stoodAt);
    for (int waited = 0; waited < 5000 && icon.IconIndex() == stoodAt; waited += 10) {
        QTest::qWait(10);
    }
    EXPECT_EQ(icon.IconIndex(), (stoodAt + 1) % 7);
    // Stopped, the watch is let go; a cycle started while unseen is seen.
    tell(false);
    icon.setCycleIcons(false);
    EXPECT_TRUE(released);
    icon.setCycleIcons(true);
    EXPECT_EQ(watches, 2);
    EXPECT_TRUE(icon.stepping());
    // Armed anew while still cycling, unseen: the same watch, still.
    tell(false);
    icon.setCycleIcons(true);
    EXPECT_EQ(watches, 2);
    EXPECT_FALSE(icon.stepping());
}

// While no host shows the icon (none there, with no XEmbed tray under the
// offscreen platform, or one that does not answer), its pictures stand
// still as they do while nobody sees the screen, and go on once one does.
TEST(TrayIconComponent, StandsStillWhileNoHostShowsIt) {
    struct Item : ui::TrayIcon::OwnItem {
        explicit Item(Host& host) : host_(host) {}
        Host host() const override { return host_; }
        void recheck(std::function<void()> then) override { then(); }
        void setPictures(const std::vector<QIcon>&) override {}
        void showPicture(std::size_t) override {}
        void setHint(const QString&) override {}
        void setVisible(bool) override {}
        Host& host_;
    };
    using Host = ui::TrayIcon::OwnItem::Host;
    Host host = Host::Showing;
    std::function<void()> hostChanged;
    ui::TrayIcon::setOwnItemMaker([&](std::function<void()>, std::function<void()> changed) {
        hostChanged = std::move(changed);
        return std::unique_ptr<ui::TrayIcon::OwnItem>(std::make_unique<Item>(host));
    });
    {
        ui::TrayIcon icon;
        ui::TrayIcon::setOwnItemMaker({}); // for the icons of the tests after
        ASSERT_FALSE(ui::TrayIcon::trayAvailable()) << "the offscreen platform has a tray";
        std::vector<QIcon> images(7);
        icon.setIconList(&images);
        icon.setIconVisible(true);
        icon.setCycleIcons(true);
        EXPECT_TRUE(icon.stepping());
        const struct {
            Host host;
            bool steps;
        } cases[] = {
            {Host::None, false},  {Host::Showing, true},       {Host::Unresponsive, false},
            {Host::Asking, true}, {Host::Unresponsive, false}, {Host::Showing, true},
        };
        for (const auto& c : cases) {
            host = c.host;
            hostChanged();
            EXPECT_EQ(icon.stepping(), c.steps) << static_cast<int>(c.host);
        }
        // A cycle started while no host shows the icon waits for one.
        icon.setCycleIcons(false);
        EXPECT_FALSE(icon.stepping());
        host = Host::None;
        hostChanged();
        icon.setCycleIcons(true);
        EXPECT_FALSE(icon.stepping());
        host = Host::Showing;
        hostChanged();
        EXPECT_TRUE(icon.stepping());
        const int stoodAt = icon.IconIndex();
        for (int waited = 0; waited < 5000 && icon.IconIndex() == stoodAt; waited += 10) {
            QTest::qWait(10);
        }
        EXPECT_NE(icon.IconIndex(), stoodAt) << "shown again, the pictures did not move on";
    }
}

// The watch on an XEmbed tray is held while the icon cycles; its word is
// taken once the event loop is through, and a tray that is still not there
// leaves the pictures standing.
TEST(TrayIconComponent, WatchesTheToolkitsTrayWhileCycling) {
    struct Item : ui::TrayIcon::OwnItem {
        Host host() const override { return Host::None; }
        void recheck(std::function<void()> then) override { then(); }
        void setPictures(const std::vector<QIcon>&) override {}
        void showPicture(std::size_t) override {}
        void setHint(const QString&) override {}
        void setVisible(bool) override {}
    };
    ui::TrayIcon::setOwnItemMaker([](std::function<void()>, std::function<void()>) {
        return std::unique_ptr<ui::TrayIcon::OwnItem>(std::make_unique<Item>());
    });
    bool held = false;
    struct Watch : ui::TrayIcon::Watching {
        explicit Watch(bool& held) : held_(held) { held_ = true; }
        ~Watch() override { held_ = false; }
        bool& held_;
    };
    int asked = 0;
    std::function<void(bool)> tell;
    {
        ui::TrayIcon icon;
        ui::TrayIcon::setOwnItemMaker({});
        icon.setTrayWatch([&](std::function<void(bool)> changed) {
            ++asked;
            tell = std::move(changed);
            return std::unique_ptr<ui::TrayIcon::Watching>(std::make_unique<Watch>(held));
        });
        std::vector<QIcon> images(7);
        icon.setIconList(&images);
        icon.setIconVisible(true);
        EXPECT_EQ(asked, 0) << "asked before the icon cycles";
        icon.setCycleIcons(true);
        ASSERT_EQ(asked, 1);
        EXPECT_TRUE(held);
        EXPECT_FALSE(icon.stepping()) << "no host, and no tray under the offscreen platform";
        tell(true);
        QCoreApplication::processEvents();
        EXPECT_FALSE(icon.stepping()) << "a tray's notice started the pictures with none there";
        icon.setCycleIcons(true); // armed anew while cycling: the same watch
        EXPECT_EQ(asked, 1);
        icon.setCycleIcons(false);
        EXPECT_FALSE(held);
        icon.setCycleIcons(true);
        EXPECT_EQ(asked, 2);
        tell(false);
    } // gone with its notice still on its way
    QCoreApplication::processEvents();
    EXPECT_FALSE(held);
}

// Where nothing offers the warning's choices (no notification service, or
// one that shows no actions; the balloon of Windows), the program's own
// window does: near the notification area, on top, not taking the focus,
// counting down, announced as an alert; each button acts for the arming it
// warned of, and the window goes when the schedule ends elsewhere.
TEST_F(TrayTest, WhereNothingOffersTheChoicesTheProgramsOwnWindowDoes) {
    struct Service {
        const char* name;
        bool shown;
        bool buttons;
    };
    for (const Service service : {Service{"none", false, false}, Service{"no actions", true, false},
                                  Service{"with actions", true, true}}) {
        window->setDesktopNotice([&](const ui::TfrmHlavni::Notice&,
                                     const ui::PowerOffWarning::Shown& shown,
                                     const ui::PowerOffWarning::Invoked&) {
            shown(service.shown, service.buttons);
            return [] {};
        });
        armOverAMinuteAndHide();
        const bool came = QTest::qWaitFor([] { return warningWindow() != nullptr; }, 3000);
        EXPECT_EQ(came, !service.buttons) << service.name;
        if (!came) {
            continue;
        }
        ui::WarningWindow& w = *warningWindow();
        // The offscreen platform activates every window it shows, asked or
        // not; that the focus stays where it was is seen on X11 and under
        // Wine, end to end. Here: that the window asks for it.
        EXPECT_TRUE(w.testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_TRUE(w.windowFlags() & Qt::WindowDoesNotAcceptFocus);
        EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
        const QRect area = window->screen()->availableGeometry();
        EXPECT_EQ(w.geometry().right(), area.right() - ui::WarningWindow::kMarginPx);
        EXPECT_EQ(w.geometry().bottom(), area.bottom() - ui::WarningWindow::kMarginPx);
        EXPECT_EQ(part<QLabel>(w, "text")->text(), "Počítač se za minutu vypne.");
        const auto left = [&] { return part<QLabel>(w, "left")->text(); };
        const QString first = left();
        EXPECT_TRUE(first == "Zbývá 60 s." || first == "Zbývá 59 s.") << first.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return left() != first; }, 3000));
        QAccessibleInterface* said = QAccessible::queryAccessibleInterface(&w);
        ASSERT_NE(said, nullptr);
        EXPECT_EQ(said->role(), QAccessible::AlertMessage);
        for (const char* name : {"postpone", "cancel", "show"}) {
            QAccessibleInterface* button =
                QAccessible::queryAccessibleInterface(part<QPushButton>(w, name));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(QAccessible::Name),
                      part<QPushButton>(w, name)->text().remove(QLatin1Char('&')));
        }
    }
    // Each button; the window goes with the choice.
    window->setDesktopNotice([](const ui::TfrmHlavni::Notice&,
                                const ui::PowerOffWarning::Shown& shown,
                                const ui::PowerOffWarning::Invoked&) {
        shown(false, false);
        return [] {};
    });
    const auto press = [&](const char* name) {
        armOverAMinuteAndHide();
        EXPECT_TRUE(QTest::qWaitFor([] { return warningWindow() != nullptr; }, 3000)) << name;
        if (warningWindow() != nullptr) {
            QTest::mouseClick(part<QPushButton>(*warningWindow(), name), Qt::LeftButton);
        }
        EXPECT_TRUE(QTest::qWaitFor([] { return warningWindow() == nullptr; }, 1000)) << name;
    };
    press("postpone");
    const std::int64_t left = scheduling::TimeOfDayMs(dtpVyberCas()->Time()) / 1000;
    EXPECT_GE(left, 10 * 60 + 55);
    EXPECT_TRUE(armed());
    EXPECT_FALSE(window->isVisible());
    press("show");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(armed());
    press("cancel");
    EXPECT_FALSE(armed());
    // The window is the warning: no notice of the tray's opens over it (on
    // Windows the balloon covered its buttons), so the tray is not even asked.
    int trayAsked = 0;
    window->setTrayQuery([&](const std::function<void(bool)>& answer) {
        ++trayAsked;
        answer(true);
    });
    armOverAMinuteAndHide();
    const int beforeTheWarning = trayAsked;
    ASSERT_TRUE(QTest::qWaitFor([] { return warningWindow() != nullptr; }, 3000));
    QTest::qWait(100);
    EXPECT_EQ(trayAsked, beforeTheWarning);
    // Reset from the window: the warning goes with its schedule.
    armOverAMinuteAndHide();
    ASSERT_TRUE(QTest::qWaitFor([] { return warningWindow() != nullptr; }, 3000));
    window->show();
    QTest::mouseClick(btnReset(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([] { return warningWindow() == nullptr; }, 1000));
    EXPECT_EQ(power.requests, 0);
}
