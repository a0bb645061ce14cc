/*
 * Drives the real main window, built on fakes, with synthetic keys and clicks, then checks what it
 * shows, where the focus is and how many power-off requests the fake counted. Each fixture case
 * gets a new window, so none depends on another. A typical case types a time into the picker,
 * presses Alt+S and runs the event loop until a caption or panel changes. Time passes for real
 * during these waits, which is why the countdowns are a few seconds long wherever their end
 * matters.
 */
#include "scheduling/datetime.h"
#include "tests/ui/uitestkit.h"
#include "ui/components/controls.h"
#include "ui/components/timepicker.h"
#include "ui/forms/fHlavni.h"
#include "ui/forms/fOaplikaci.h"
#include "zhasnik_config.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace uitest;
using ui::TfrmHlavni;

namespace {

class WindowTest : public ShownWindow {
protected:
    void beforeShow() override {
        // Connected before the window is first shown, so the count covers its whole life on
        // screen.
        QObject::connect(window.get(), &TfrmHlavni::closed, [this] { ++closed; });
    }

    // Takes only a label or a button: whatever is not a QLabel is used as a QAbstractButton
    // without a check.
    QString text(QWidget* w) const {
        if (auto* label = qobject_cast<QLabel*>(w)) {
            return label->text();
        }
        return qobject_cast<QAbstractButton*>(w)->text();
    }
    // Formats the picker's stored value, not its displayed text, and does so with the built-in
    // settings. It therefore keeps its colons even after a test has applied another separator.
    QString setTime() const {
        return QString::fromStdString(
            scheduling::LongTimeText(dtpVyberCas()->Time(), scheduling::TimeSettings::builtFor()));
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // Keys go where a real keyboard would send them. The window stands in when no widget has
        // the focus.
        QWidget* target = QApplication::focusWidget();
        pressKey(target != nullptr ? target : window.get(), k, m);
    }
    // Types a duration or clock time into the picker with the keyboard.
    void typeTime(const QString& digits) {
        // A colon is not typed but moves one field to the right: "0:41:17" becomes 0, Right, 4, 1,
        // Right, 1, 7. An empty string only brings the focus to the picker. Entry begins in
        // whichever field the picker has current.
        tabTo(dtpVyberCas());
        for (QChar c : digits) {
            if (c == QLatin1Char(':')) {
                key(Qt::Key_Right);
            } else {
                QTest::keyClick(dtpVyberCas(), c.toLatin1());
            }
        }
    }
    // Tabs until the widget has the focus, at most once round the window.
    bool tabTo(QWidget* target) {
        // The full tab cycle has six stops, so eight presses reach any of them from anywhere, also
        // when the window itself holds the focus at first.
        for (int i = 0; i < 8 && focused() != target; ++i) {
            key(Qt::Key_Tab);
        }
        // The expectation records the failure by itself; the result lets a caller stop the test
        // with ASSERT_TRUE.
        EXPECT_EQ(focused(), target) << target->objectName().toStdString();
        return focused() == target;
    }
    // Keeps the event loop running while it waits, so the window's timers tick and its panels are
    // refreshed.
    bool waitFor(const std::function<bool()>& condition, int ms = 3000) {
        return QTest::qWaitFor(condition, ms);
    }

    int closed = 0;
};

} // namespace

TEST_F(WindowTest, DesignOfTheControls) {
    // One row of the design table. A null text means the text is not compared in the loop, as for
    // the picker and the radio group, which are checked after it.
    struct Control {
        QWidget* widget;
        QRect geometry;
        QString text;
        QString family;
        int pixels;
        bool bold;
        QColor colour; // invalid: the platform's
        bool visible;
        bool enabled;
    };
    const QColor blue(0, 0, 255);
    const QColor red(255, 0, 0);
    // The design's MS Sans Serif as its TrueType successor.
    const QString ms = QStringLiteral("Microsoft Sans Serif");
    // Where a family is not installed, the stand-in of its width; where no
    // font is (Wine's offscreen platform), the design's family as asked for.
    QStringList installed;
    // Qt may list a family with its foundry, as in "Arial [foundry]". Cutting at " [" leaves the
    // bare name to compare with.
    for (const QString& listed : QFontDatabase::families()) {
        installed.append(listed.section(QStringLiteral(" ["), 0, 0));
    }
    const auto drawn = [&](const QString& family) {
        const QString standIn = family == ms ? QStringLiteral("Liberation Sans Narrow")
                                             : QStringLiteral("Liberation Sans");
        for (const QString& candidate : {family, standIn}) {
            if (installed.contains(candidate, Qt::CaseInsensitive)) {
                return candidate;
            }
        }
        return family;
    };
    // Positions are relative to each widget's parent, so rows with different parents can't be
    // compared directly.
    const std::vector<Control> controls = {
        {gpAktualniCas(), {144, 16, 161, 57}, "Aktuální čas", ms, 11, true, {}, true, true},
        {pnlAktualniCas(), {8, 16, 145, 33}, "14:05:09", "Verdana", 21, true, blue, true, true},
        {btnExit(), {344, 256, 107, 25}, "&Konec programu", ms, 11, true, {}, true, true},
        {gbVypnout(), {280, 96, 153, 89}, "Čas vypnutí", ms, 11, true, {}, true, false},
        {dtpVyberCas(), {296, 128, 121, 32}, {}, "Arial", 21, true, red, true, true},
        {btnMinimalizovat(), {8, 256, 89, 25}, "&Minimalizovat", ms, 11, true, {}, true, true},
        {rgZpusobVypnuti(), {32, 96, 177, 89}, {}, ms, 11, false, {}, true, true},
        {btnReset(), {360, 200, 75, 25}, "&Reset", ms, 11, true, red, true, true},
        {btnStart(), {280, 200, 75, 25}, "&Start", ms, 11, true, blue, true, true},
        {pnlNahradniCas(), {296, 128, 121, 33}, "0:00:00", "Arial", 21, true, red, false, true},
    };
    for (const auto& c : controls) {
        const std::string name = c.widget->objectName().toStdString();
        EXPECT_EQ(c.widget->geometry(), c.geometry) << name;
        if (!c.text.isNull()) {
            const QString shown = qobject_cast<QGroupBox*>(c.widget)
                                      ? qobject_cast<QGroupBox*>(c.widget)->title()
                                      : text(c.widget);
            EXPECT_EQ(shown, c.text) << name;
        }
        // font() holds the family that was asked for, while QFontInfo reports the one really used.
        // The second check means something only where a font can be loaded.
        EXPECT_EQ(c.widget->font().family(), drawn(c.family)) << name;
        if (fontsAvailable()) {
            EXPECT_EQ(QFontInfo(c.widget->font()).family(), drawn(c.family)) << name;
        }
        EXPECT_EQ(c.widget->font().pixelSize(), c.pixels) << name;
        EXPECT_EQ(c.widget->font().bold(), c.bold) << name;
        if (c.colour.isValid()) {
            const QPalette p = c.widget->palette();
            // The palette role that carries the text colour depends on the kind of widget, so it
            // is picked by type: ButtonText for buttons, Text for the picker, WindowText for the
            // rest.
            const QColor shown =
                qobject_cast<QAbstractButton*>(c.widget)  ? p.color(QPalette::ButtonText)
                : qobject_cast<ui::TimePicker*>(c.widget) ? p.color(QPalette::Text)
                                                          : p.color(QPalette::WindowText);
            EXPECT_EQ(shown, c.colour) << name;
        }
        EXPECT_EQ(c.widget->isVisible(), c.visible) << name;
        EXPECT_EQ(c.widget->isEnabled(), c.enabled) << name;
    }
    EXPECT_EQ(dtpVyberCas()->text(), "0:00:00");
    // Index 1 is the countdown mode, the one the other cases start in.
    EXPECT_EQ(rgZpusobVypnuti()->ItemIndex(), 1);
    EXPECT_EQ(rgZpusobVypnuti()->title(), "Způsob vypnutí");
    EXPECT_EQ(rgZpusobVypnuti()->item(0)->text(), "Vypnout v ...");
    EXPECT_EQ(rgZpusobVypnuti()->item(1)->text(), "Vypnout za ... hodin ... minut");
    // The substitute panel lies exactly over the picker, above it.
    EXPECT_GT(clientArea()->children().indexOf(pnlNahradniCas()),
              clientArea()->children().indexOf(dtpVyberCas()));
    // In Qt a child of a disabled widget is disabled too. As gbVypnout is expected to be disabled,
    // a picker inside it could take no input.
    EXPECT_EQ(dtpVyberCas()->parentWidget(), clientArea()); // not inside the disabled box
}

TEST_F(WindowTest, WindowFrameMenuAndPlacement) {
    TfrmHlavni& w = *window;
    EXPECT_EQ(w.windowTitle(), "Časované vypnutí systému");
    // The area inside the design's classic frame, whatever frame there is
    // (here none): the controls fit it without a scroll bar.
    EXPECT_EQ(w.size(), QSize(461, 308));
    auto* scrolled = qobject_cast<QScrollArea*>(w.centralWidget());
    ASSERT_NE(scrolled, nullptr);
    EXPECT_FALSE(scrolled->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scrolled->horizontalScrollBar()->isVisible());
    const QSize outer = w.frameGeometry().size();
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // Integer division drops the half pixel: a frame 461 wide on a desktop 800 wide starts at (800
    // - 461) / 2 = 169.
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint((desktop.width() - outer.width()) / 2,
                                                  (desktop.height() - outer.height()) / 2));
    const QList<QAction*> menu = mmHlavniMenu()->actions();
    ASSERT_EQ(menu.size(), 2);
    EXPECT_EQ(menu[0]->text(), "&Konec");
    EXPECT_EQ(menu[1]->text(), "&O programu");
    // With no submenu, a click on either item triggers it at once, which the exit test relies on.
    EXPECT_EQ(menu[0]->menu(), nullptr);
    EXPECT_EQ(menu[1]->menu(), nullptr);

    // Fixed, as the design's single border: no manager offers to resize it.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    // Made smaller than the controls' extent all the same (a manager that
    // forces a size): scroll bars; nothing moves.
    auto* scroll = qobject_cast<QScrollArea*>(w.centralWidget());
    ASSERT_NE(scroll, nullptr);
    // The fixed size has to be lifted first, or Qt would hold resize() to 461 x 308. After that,
    // 300 x 200 is too small in both directions.
    w.setMinimumSize(0, 0);
    w.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w.resize(300, 200);
    // Lets the resize and the scroll area's layout take effect before the bars are looked at.
    QTest::qWait(50);
    EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    w.resize(700, 500);
    QTest::qWait(50);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    // Extra room neither stretches nor centres the controls; they keep their design places from
    // the top left corner.
    EXPECT_EQ(btnExit()->geometry(), QRect(344, 256, 107, 25));
    EXPECT_EQ(clientArea()->pos(), QPoint(0, 0));
}

// Needs no window: both values belong to the application object that main() creates before the
// tests run.
TEST(Application, NamesItsDesktopFileSoPanelsShowTheProgramsNameAndIcon) {
    EXPECT_EQ(QGuiApplication::desktopFileName(), ZHASNIK_APP_ID);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "zhasnik"); // no suffix on captions
}

// The menu bar ends in a dark line under its items as beyond them at every
// scale: at 150 % and 200 % the line began only after "O programu".
TEST_F(WindowTest, TheMenuBarsLineRunsUnderItsItemsAtEveryScale) {
    QMenuBar* bar = mmHlavniMenu();
    const QRect first = bar->actionGeometry(itemProgram());
    const QRect last = bar->actionGeometry(itemOprogramu1());
    // Makes sure there is empty bar beyond the last item, as one of the samples is taken 10 pixels
    // to the right of it.
    ASSERT_LT(last.right() + 20, bar->width());
    for (const qreal scale : {1.0, 1.5, 2.0}) {
        // The image is sized in device pixels, and its pixel ratio makes the bar paint in logical
        // coordinates at that scale. The white fill keeps an unpainted spot from counting as a
        // line.
        QImage image((QSizeF(bar->size()) * scale).toSize(), QImage::Format_ARGB32);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::white);
        bar->render(&image);
        // Whether the bar's last two rows hold a dark pixel at logical x.
        const auto lined = [&](int x) {
            // Turns a logical x into an image column: 50 at scale 1.5 is column 75.
            const int column = static_cast<int>(x * scale);
            // Two rows are searched, so the line is found in either of them.
            for (int y = image.height() - 2; y < image.height(); ++y) {
                if (qGray(image.pixel(column, y)) < 160) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(lined(last.right() + 10)) << "no line beyond the items at " << scale;
        EXPECT_TRUE(lined(first.center().x())) << "no line under Konec at " << scale;
        EXPECT_TRUE(lined(last.center().x())) << "no line under O programu at " << scale;
    }
}

TEST_F(WindowTest, FocusStartsOnExitAndTabCyclesInDesignOrder) {
    EXPECT_EQ(focused(), btnExit());
    std::vector<QWidget*> order;
    for (int i = 0; i < 6; ++i) {
        key(Qt::Key_Tab);
        order.push_back(focused());
    }
    // The radio group takes a single stop, its selected item. Six Tabs from btnExit lead back to
    // btnExit.
    const std::vector<QWidget*> expected = {
        dtpVyberCas(), btnMinimalizovat(), rgZpusobVypnuti()->item(1),
        btnReset(),    btnStart(),         btnExit()};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(gpAktualniCas()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(gbVypnout()->focusPolicy(), Qt::NoFocus);
}

TEST_F(WindowTest, CountdownSetWithTheKeyboardEndsInOneRequest) {
    typeTime(QStringLiteral("0:0:3"));
    EXPECT_EQ(setTime(), "0:00:03");
    key(Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return pnlNahradniCas()->isVisible(); }));
    EXPECT_FALSE(dtpVyberCas()->isVisible());
    EXPECT_EQ(pnlNahradniCas()->text(), "0:00:03");
    EXPECT_EQ(btnStart()->text(), "&Pauza");
    // Leaves ample room over the three seconds of the countdown for a slow machine.
    EXPECT_TRUE(waitFor([&] { return power.requests == 1; }, 8000));
    EXPECT_EQ(pnlNahradniCas()->text(), "0:00:00");
    QTest::qWait(1500); // a further second brings no second request
    EXPECT_EQ(power.requests, 1);
    EXPECT_EQ(btnStart()->text(), "&Pauza");
}

// The system announced other time settings: the picker, the clock panel and
// the countdown's panel all take them.
TEST_F(WindowTest, ChangedTimeSettingsReachThePickerAndBothPanels) {
    scheduling::TimeSettings dotted = scheduling::TimeSettings::builtFor();
    dotted.timeSeparator = ".";
    window->applyTimeSettings(dotted);
    // The picker must have changed by the time the call returns, whereas the clock panel below is
    // given time to refresh.
    EXPECT_EQ(dtpVyberCas()->text(), "0.00.00");
    clock.now = at(14, 5, 10);
    EXPECT_TRUE(waitFor([&] { return pnlAktualniCas()->text() == "14.05.10"; }));
    // The colons here only move between fields, so the same input works whatever separator the
    // picker shows.
    typeTime(QStringLiteral("0:1:0"));
    key(Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(waitFor([&] { return pnlNahradniCas()->text() == "0.01.00"; }));
}

TEST_F(WindowTest, PauseContinueAndResetWithMnemonics) {
    typeTime(QStringLiteral("0:41:17"));
    key(Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return btnStart()->text() == "&Pauza"; }));
    key(Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return btnStart()->text() == "P&okračovat"; }));
    EXPECT_TRUE(dtpVyberCas()->isVisible());
    EXPECT_TRUE(dtpVyberCas()->isEnabled());
    // Read from the picker rather than written out, because a tick may have passed before the
    // pause and 0:41:17 is then no longer right.
    const QString paused = setTime();
    // Alt+O now continues; the About box stays shut.
    key(Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(waitFor([&] { return btnStart()->text() == "&Pauza"; }));
    EXPECT_FALSE(about->isVisible());
    EXPECT_EQ(pnlNahradniCas()->text(), paused);
    key(Qt::Key_R, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return btnStart()->text() == "&Start"; }));
    EXPECT_TRUE(dtpVyberCas()->isVisible());
    EXPECT_FALSE(pnlNahradniCas()->isVisible());
    EXPECT_EQ(setTime(), "0:00:00");
    EXPECT_EQ(power.requests, 0);
}

TEST_F(WindowTest, ArmingFromTheFocusedPickerLeavesTheFocusWithTheWindow) {
    typeTime(QStringLiteral("1:0:0"));
    key(Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return btnStart()->text() == "&Pauza"; }));
    // Arming hides the focused picker, and Qt would pass its focus to the next stop,
    // btnMinimalizovat. Enter or Space would then minimise the window, so the focus must rest on
    // the window itself.
    EXPECT_EQ(QApplication::focusWidget(), window.get());
    // Enter and Space press nothing: the window stays and the schedule runs.
    key(Qt::Key_Return);
    key(Qt::Key_Space);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(btnStart()->text(), "&Pauza");
    // Tab goes back into the controls; Continue from the picker does the same.
    key(Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return btnStart()->text() == "P&okračovat"; }));
    ASSERT_TRUE(tabTo(dtpVyberCas()));
    key(Qt::Key_O, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return btnStart()->text() == "&Pauza"; }));
    EXPECT_EQ(QApplication::focusWidget(), window.get());
    key(Qt::Key_Tab);
    EXPECT_NE(focused(), window.get());
    EXPECT_TRUE(focused()->isEnabled());
    // A handler that leaves the focused control alone leaves the focus too.
    ASSERT_TRUE(tabTo(btnStart()));
    // Enter pauses through the focused button. The button is not hidden by this, so it keeps the
    // focus.
    key(Qt::Key_Return);
    EXPECT_EQ(btnStart()->text(), "P&okračovat");
    EXPECT_EQ(focused(), btnStart());
}

TEST_F(WindowTest, ModeSwitchByMouseWhileArmedDisarms) {
    typeTime(QStringLiteral("0:0:5"));
    QTest::mouseClick(btnStart(), Qt::LeftButton);
    ASSERT_TRUE(pnlNahradniCas()->isVisible());
    QRadioButton* clockMode = rgZpusobVypnuti()->item(0);
    // Clicks near the left edge, on the round indicator; the default point, the widget's centre,
    // could fall beyond the item's text.
    QTest::mouseClick(clockMode, Qt::LeftButton, {}, QPoint(6, clockMode->height() / 2));
    EXPECT_EQ(rgZpusobVypnuti()->ItemIndex(), 0);
    EXPECT_EQ(btnStart()->text(), "&Start");
    EXPECT_FALSE(dtpVyberCas()->isVisible()); // left hidden until pause or Reset
    // The switch replaces the countdown with a clock time, one second behind the 14:05:09 expected
    // on the clock panel in DesignOfTheControls.
    EXPECT_EQ(setTime(), "14:05:08");
    QTest::qWait(1500);
    EXPECT_EQ(power.requests, 0);
    // Clicking the selected item again changes nothing.
    QTest::mouseClick(btnReset(), Qt::LeftButton);
    QTest::mouseClick(clockMode, Qt::LeftButton, {}, QPoint(6, clockMode->height() / 2));
    EXPECT_EQ(setTime(), "0:00:00");
}

TEST_F(WindowTest, ZeroTimeStartShowsThePromptAndArmsNothing) {
    // Must exist before the key press, since the box may hold up that call until it is dismissed.
    BoxWatcher watcher(Qt::Key_Escape);
    key(Qt::Key_S, Qt::AltModifier);
    const auto& boxes = watcher.boxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Nastavte čas vypnutí!");
    EXPECT_EQ(boxes[0].title, "Zhasník systému");
    EXPECT_FALSE(boxes[0].hasIcon);
    EXPECT_FALSE(pnlNahradniCas()->isVisible());
    EXPECT_EQ(btnStart()->text(), "&Start");
}

TEST_F(WindowTest, EnterPressesTheFocusedButtonButNotThePickerOrAModeItem) {
    typeTime(QStringLiteral("0:0:9"));
    // Neither key may start the countdown or close the window while the picker has the focus, even
    // with a time set.
    key(Qt::Key_Return);
    key(Qt::Key_Escape);
    EXPECT_FALSE(pnlNahradniCas()->isVisible());
    ASSERT_TRUE(tabTo(rgZpusobVypnuti()->item(1)));
    key(Qt::Key_Return);
    EXPECT_EQ(rgZpusobVypnuti()->ItemIndex(), 1);
    EXPECT_EQ(closed, 0);
    ASSERT_TRUE(tabTo(btnStart()));
    key(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return pnlNahradniCas()->isVisible(); }));
    // Armed: the hidden picker drops out of the tab cycle.
    std::vector<QWidget*> seen;
    // The six stops without the picker make five, so five Tabs go once round.
    for (int i = 0; i < 5; ++i) {
        key(Qt::Key_Tab);
        seen.push_back(focused());
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), dtpVyberCas()), 0);
    key(Qt::Key_Space); // Space presses too
    EXPECT_EQ(closed, 0);
}

TEST_F(WindowTest, PickerKeyboardMovesBetweenFieldsAndSteps) {
    typeTime(QString());
    key(Qt::Key_Up); // hour
    EXPECT_EQ(setTime(), "1:00:00");
    key(Qt::Key_Right);
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    EXPECT_EQ(setTime(), "1:02:00");
    key(Qt::Key_Right);
    // Seconds go from 0 to 59 and the minutes stay at 02: a step carries nothing into the next
    // field.
    key(Qt::Key_Down); // wraps within the field
    EXPECT_EQ(setTime(), "1:02:59");
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    key(Qt::Key_Down);
    EXPECT_EQ(setTime(), "0:02:59");
    // Every edit went to the store, under its date part.
    EXPECT_EQ(scheduling::TimeOfDayMs(dtpVyberCas()->Time()), (2 * 60 + 59) * 1000);
    // The whole part of the stored value is the date, which editing the time must leave alone.
    EXPECT_EQ(std::trunc(dtpVyberCas()->Time()), 37675.0);
    // Two digits fill the hour; the next key still works on the hour.
    QTest::keyClick(dtpVyberCas(), '1');
    QTest::keyClick(dtpVyberCas(), '4');
    // Had the second digit moved on to the minutes, Up would give 14:03:59 instead of 15:02:59.
    key(Qt::Key_Up);
    EXPECT_EQ(setTime(), "15:02:59");
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), btnMinimalizovat());
}

TEST_F(WindowTest, AltKExitsOnceAndSoDoTheMenuAndTheCloseBox) {
    // The schedule is armed first, so the exits are also shown to send no power-off request.
    typeTime(QStringLiteral("0:0:5"));
    QTest::mouseClick(btnStart(), Qt::LeftButton);
    // Both "&Konec programu" on the button and "&Konec" in the menu carry the K, yet the window
    // may close only once.
    key(Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(window->isVisible());

    // The closed window still exists and can be shown again; the count runs on through all three
    // ways out.
    window->show();
    QMenuBar* bar = mmHlavniMenu();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(itemProgram()).center());
    EXPECT_EQ(closed, 2);

    window->show();
    window->close(); // what the close box does
    EXPECT_EQ(closed, 3);
    EXPECT_EQ(power.requests, 0);
}
