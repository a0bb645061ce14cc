#include "controls.h"
#include "exceptionguard.h"
#include "fHlavni.h"
#include "fOaplikaci.h"
#include "timepicker.h"
#include "uitestkit.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>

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

class ErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<ui::TfrmHlavni>(clock, power);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    FakeClock clock;
    FakePowerOff power;
    std::unique_ptr<ui::TfrmHlavni> window;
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

TEST_F(ErrorTest, FailingTickIsReportedAndLaterTicksGoOn) {
    // The clock fails once on a tick: the message ends with its own full stop
    // added; while the box is open the clock keeps changing.
    BoxWatcher watcher(0);
    watcher.whileOpen = [&] {
        clock.now = at(20, 0, 1);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return window->pnlAktualniCas->text() == "20:00:01"; }, 3000));
    };
    clock.fail = true;
    const auto& boxes = watcher.boxes(1, 4000);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, kPrefix + "clock failure.");
    EXPECT_EQ(window->pnlAktualniCas->text(), "20:00:01");
}

TEST_F(ErrorTest, MessageEndingWithAFullStopGetsASecondOne) {
    BoxWatcher watcher(Qt::Key_Escape);
    ui::guarded([] { throw std::runtime_error("Ends here."); });
    ASSERT_EQ(watcher.boxes().size(), 1);
    EXPECT_EQ(watcher.boxes()[0].text, kPrefix + "Ends here..");
}

TEST_F(ErrorTest, FailedPowerOffIsShownAndTheProgramStaysRunOut) {
    power.outcome = scheduling::PowerOffOutcome::fail("org.freedesktop.login1.Denied: no");
    BoxWatcher watcher(Qt::Key_Return);
    window->dtpVyberCas->writeTime(at(0, 0, 1));
    QTest::mouseClick(window->btnStart, Qt::LeftButton);
    const auto& boxes = watcher.boxes(1, 5000);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Shutdown failed with org.freedesktop.login1.Denied: no");
    EXPECT_EQ(window->btnStart->text(), "&Pauza");
    EXPECT_EQ(window->pnlNahradniCas->text(), "0:00:00");
    EXPECT_EQ(power.requests, 1);
}

TEST_F(ErrorTest, CountdownFallingDueWhileAnErrorMessageIsOpenIsRequested) {
    BoxWatcher watcher(Qt::Key_Return);
    window->dtpVyberCas->writeTime(at(0, 0, 2));
    QTest::mouseClick(window->btnStart, Qt::LeftButton);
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
    bool windowShownDuringBox = true;
    std::unique_ptr<ui::TfrmHlavni> window;
    BoxWatcher watcher(Qt::Key_Return);
    watcher.whileOpen = [&] { windowShownDuringBox = window != nullptr; };
    window = std::make_unique<ui::TfrmHlavni>(clock, power);
    ASSERT_EQ(watcher.boxes().size(), 1);
    EXPECT_EQ(watcher.boxes()[0].text, kPrefix + "clock failure.");
    EXPECT_FALSE(windowShownDuringBox);
    EXPECT_EQ(window->pnlAktualniCas->text(), "0:00:00"); // the rest of creation was skipped
    window->show();
    EXPECT_TRUE(window->isVisible());
}
