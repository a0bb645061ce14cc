#include "tests/ui/uitestkit.h"
#include "ui/components/controls.h"
#include "ui/components/timepicker.h"
#include "ui/desktop/exceptionguard.h"
#include "ui/forms/fHlavni.h"
#include "ui/forms/fOaplikaci.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace uitest;

namespace {

const QString kPrefix = QStringLiteral("Omlouvám se, v aplikaci nastala tato chyba: ");

// An object whose event processing fails, to reach the application's outer net.
class Failing : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            throw std::runtime_error("Not enough timers available");
        }
        return QObject::event(e);
    }
};

// The errors on the real message box: how it looks, and that the program
// goes on while it is open.
class ErrorTest : public ShownWindow {};

// What the window would show, recorded.
class RecordedErrorTest : public ShownWindow {
protected:
    RecordedErrorTest() { boxPort = &recordedBox; }
};

} // namespace

TEST_F(ErrorTest, EscapingExceptionShowsTheCzechMessageCentredAndTheProgramGoesOn) {
    BoxWatcher watcher(Qt::Key_Return);
    Failing failing;
    QEvent event(QEvent::User);
    QApplication::sendEvent(&failing, &event);
    const auto& boxes = watcher.boxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, kPrefix + "Not enough timers available.");
    EXPECT_EQ(boxes[0].title, "Zhasník systému");
    EXPECT_FALSE(boxes[0].hasIcon);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_NEAR(boxes[0].geometry.center().x(), screen.center().x(), 2);
    EXPECT_NEAR(boxes[0].geometry.center().y(), screen.center().y(), 2);
    EXPECT_TRUE(window->isVisible());
}

// A message of the system's: in the desktop's font, where the windows have
// the design's.
TEST_F(ErrorTest, MessageIsInTheDesktopsFont) {
    BoxWatcher watcher(Qt::Key_Return);
    QFont shown;
    watcher.whileOpen = [&shown] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            if (auto* label = box->findChild<QLabel*>()) {
                shown = label->font();
            }
        }
    };
    Failing failing;
    QEvent event(QEvent::User);
    QApplication::sendEvent(&failing, &event);
    ASSERT_EQ(watcher.boxes().size(), 1);
    EXPECT_EQ(shown, QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    EXPECT_NE(shown.family(), btnStart()->font().family());
}

TEST_F(ErrorTest, FailingTickIsReportedAndLaterTicksGoOn) {
    // The clock fails once on a tick: the message ends with its own full stop
    // added; while the box is open the clock keeps changing.
    BoxWatcher watcher(0);
    watcher.whileOpen = [&] {
        clock.now = at(20, 0, 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pnlAktualniCas()->text() == "20:00:01"; }, 3000));
    };
    clock.fail = true;
    const auto& boxes = watcher.boxes(1, 4000);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, kPrefix + "clock failure.");
    EXPECT_EQ(pnlAktualniCas()->text(), "20:00:01");
}

TEST_F(RecordedErrorTest, MessageEndingWithAFullStopGetsASecondOne) {
    ui::guarded([] { throw std::runtime_error("Ends here."); });
    ASSERT_EQ(recordedBox.shown.size(), 1);
    EXPECT_EQ(QString::fromStdString(recordedBox.shown[0]), kPrefix + "Ends here..");
}

TEST_F(RecordedErrorTest, FailedPowerOffIsShownAndTheProgramStaysRunOut) {
    power.outcome = scheduling::PowerOffOutcome::fail("org.freedesktop.login1.Denied: no");
    dtpVyberCas()->writeTime(at(0, 0, 1));
    QTest::mouseClick(btnStart(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recordedBox.shown.empty(); }, 5000));
    ASSERT_EQ(recordedBox.shown.size(), 1);
    EXPECT_EQ(recordedBox.shown[0], "Počítač se nepodařilo vypnout.\n"
                                    "Shutdown failed with org.freedesktop.login1.Denied: no");
    EXPECT_EQ(btnStart()->text(), "&Pauza");
    EXPECT_EQ(pnlNahradniCas()->text(), "0:00:00");
    EXPECT_EQ(power.requests, 1);
}

TEST_F(ErrorTest, CountdownFallingDueWhileAnErrorMessageIsOpenIsRequested) {
    BoxWatcher watcher(Qt::Key_Return);
    dtpVyberCas()->writeTime(at(0, 0, 2));
    QTest::mouseClick(btnStart(), Qt::LeftButton);
    bool requestedWhileOpen = false;
    watcher.whileOpen = [&] {
        requestedWhileOpen = QTest::qWaitFor([&] { return power.requests == 1; }, 5000);
    };
    clock.fail = true; // the next clock tick opens the error message
    ASSERT_EQ(watcher.boxes(1, 4000).size(), 1);
    EXPECT_TRUE(requestedWhileOpen);
    EXPECT_EQ(power.requests, 1);
}

TEST(StartUpError, CreationFailureIsShownBeforeTheWindowAppears) {
    FakeClock clock;
    clock.fail = true;
    FakePowerOff power;
    ui::QtMessageBox box;
    bool windowShownDuringBox = true;
    std::unique_ptr<ui::TfrmHlavni> window;
    BoxWatcher watcher(Qt::Key_Return);
    QString clockDuringBox;
    watcher.whileOpen = [&] {
        windowShownDuringBox = window != nullptr;
        // Read while the box is up: the clock's next second may show the
        // time after it, on a machine slow enough to keep the box a second.
        for (QWidget* w : QApplication::allWidgets()) {
            if (w->objectName() == QLatin1String("pnlAktualniCas")) {
                clockDuringBox = static_cast<ui::Panel*>(w)->text();
            }
        }
    };
    window =
        std::make_unique<ui::TfrmHlavni>(clock, power, box, scheduling::TimeSettings::builtFor());
    ASSERT_EQ(watcher.boxes().size(), 1);
    EXPECT_EQ(watcher.boxes()[0].text, kPrefix + "clock failure.");
    EXPECT_FALSE(windowShownDuringBox);
    EXPECT_EQ(clockDuringBox, "0:00:00"); // the rest of creation was skipped
    window->show();
    EXPECT_TRUE(window->isVisible());
}

TEST(MessageBoxWithdraw, ClosesTheBoxWithThatTextAndNoOther) {
    ui::QtMessageBox box;
    bool innerReturned = false;
    bool outerOpenAfter = false;
    // The outer box's loop opens another; withdrawing the inner one's text
    // ends its show() and leaves the outer one up.
    QTimer::singleShot(200, [&] {
        QTimer::singleShot(200, [&] {
            box.withdraw("druhá");
            QTimer::singleShot(100, [&] {
                outerOpenAfter = false;
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    auto* shown = qobject_cast<ui::SimpleMessageBox*>(w);
                    outerOpenAfter = outerOpenAfter || (shown != nullptr && shown->isVisible() &&
                                                        shown->text() == "první");
                }
                box.withdraw("první");
            });
        });
        box.show("druhá");
        innerReturned = true;
    });
    box.show("první");
    EXPECT_TRUE(innerReturned);
    EXPECT_TRUE(outerOpenAfter);
}
