#include "tests/scheduling/schedulerfixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

// The fixture's names: the scheduling layer's, the fakes, testkit::at.
using namespace schedulertest;

namespace {

// Refused at the moment for a backup's inhibitor, which ends later.
class WaitingTest : public PowerOffCheckTest {
protected:
    void SetUp() override {
        PowerOffCheckTest::SetUp();
        checked.setSleepHold(&sleep);
        checking.outcomes.push_back(PowerOffOutcome::fail(
            "org.freedesktop.login1.BlockedByInhibitorLock: backup", PowerOffObstacle::Inhibited));
    }
    void TearDown() override { checked.setSleepHold(nullptr); }
    PowerOffReadiness inhibited() const {
        return {PowerOffObstacle::Inhibited, "Záloha", "kopíruje disk"};
    }
    FakeSleepHold sleep;
    // The clock's seconds, with the countdown's ticks while it is armed.
    void seconds(int count) {
        for (int i = 0; i < count; ++i) {
            clock.now += OneSecond();
            checked.tmrCasovacTimer();
            if (controls.countdownTimer) {
                checked.tmrCasovac2Timer();
            }
        }
    }
};

} // namespace

TEST_F(WaitingTest, ABlockingProgramIsWaitedForThenWarnedOfAndPoweredOffAMinuteLater) {
    type(at(0, 0, 2));
    checked.btnStartClick();
    checking.answer(0, PowerOffObstacle::None); // the arming's check
    seconds(2);
    ASSERT_EQ(checking.requests, 1);
    ASSERT_EQ(checking.checks.size(), 2U); // what refused it
    checking.checks[1](inhibited());
    ASSERT_EQ(box.shown.size(), 1U);
    EXPECT_EQ(box.shown[0],
              "Počítač se nepodařilo vypnout: vypnutí nyní blokuje Záloha (kopíruje disk).\n"
              "Shutdown failed with org.freedesktop.login1.BlockedByInhibitorLock: backup\n"
              "Zhasník počká, až skončí Záloha (kopíruje disk), a pak počítač vypne.");
    EXPECT_EQ(warning.obstacles.back(), "Čeká, až skončí Záloha (kopíruje disk)");
    ASSERT_EQ(checked.waitingFor(), std::optional<std::string>("Záloha (kopíruje disk)"));
    // A later start's --status and --cancel: still to come.
    EXPECT_TRUE(checked.state().armed);
    EXPECT_EQ(checked.state().text, "Vypnutí čeká, až skončí Záloha (kopíruje disk).");
    EXPECT_EQ(checked.cancelState().text, "Čekající vypnutí je zrušeno.");
    // Kept awake meanwhile, for what it waits for: there is no moment yet.
    EXPECT_EQ(sleep.calls.back(),
              "hold Čeká na vypnutí počítače, až skončí Záloha (kopíruje disk)");
    // Looked at again every 30 s; still there.
    seconds(29);
    EXPECT_EQ(checking.checks.size(), 2U);
    seconds(1);
    ASSERT_EQ(checking.checks.size(), 3U);
    checking.checks[2](inhibited());
    EXPECT_TRUE(checked.waitingFor().has_value());
    seconds(30);
    ASSERT_EQ(checking.checks.size(), 4U);
    // Gone: warned at once, and powered off a minute later.
    checking.answer(3, PowerOffObstacle::None);
    EXPECT_FALSE(checked.waitingFor().has_value());
    EXPECT_TRUE(checked.armed());
    EXPECT_EQ(warning.obstacles.back(), "");
    const int warned = warning.shown;
    seconds(1);
    EXPECT_EQ(warning.shown, warned + 1);
    seconds(59);
    EXPECT_EQ(checking.requests, 1);
    seconds(1);
    EXPECT_EQ(checking.requests, 2);
}

TEST_F(WaitingTest, AResetEndsTheWaitingAndWhatWaitingCannotCureIsToldAsToday) {
    type(at(0, 0, 2));
    checked.btnStartClick();
    checking.answer(0, PowerOffObstacle::None);
    seconds(2);
    checking.checks[1](inhibited());
    ASSERT_TRUE(checked.waitingFor().has_value());
    checked.btnResetClick();
    EXPECT_FALSE(checked.waitingFor().has_value());
    const std::size_t asked = checking.checks.size();
    seconds(60);
    EXPECT_EQ(checking.checks.size(), asked); // no more looks
    EXPECT_EQ(checking.requests, 1);

    // Refused, and the look finds a password needed: no waiting, the box as today.
    checking.outcomes.push_back(PowerOffOutcome::fail("denied", PowerOffObstacle::NeedsPassword));
    box.shown.clear();
    type(at(0, 0, 2));
    checked.btnStartClick();
    seconds(2);
    ASSERT_EQ(checking.requests, 2);
    checking.checks.back()(PowerOffReadiness{PowerOffObstacle::NeedsPassword, {}, {}});
    EXPECT_FALSE(checked.waitingFor().has_value());
    ASSERT_EQ(box.shown.size(), 1U);
    EXPECT_EQ(box.shown[0].find("počká"), std::string::npos) << box.shown[0];
}
