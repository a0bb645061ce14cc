#include "tests/scheduling/schedulerfixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The fixture's names: the scheduling layer's, the fakes, testkit::at.
using namespace schedulertest;

namespace {

class SleepHoldTest : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        scheduler.setSleepHold(&sleep);
    }
    // The hold goes before the scheduler that would let it go.
    void TearDown() override { scheduler.setSleepHold(nullptr); }
    using Calls = std::vector<std::string>;
    FakeSleepHold sleep;
};

} // namespace

TEST_F(SleepHoldTest, ACountdownHoldsWhileArmedAndLetsGoAtPauseResetAndTheRequest) {
    // 14:05:09 now, 1:30:00 to go.
    type(at(1, 30, 0));
    scheduler.btnStartClick();
    EXPECT_EQ(sleep.take(), Calls{"hold Čeká na vypnutí počítače v 15:35:09"});
    scheduler.tmrCasovac2Timer(); // a tick asks nothing anew
    EXPECT_EQ(sleep.take(), Calls{});
    scheduler.btnStartClick(); // Pauza
    EXPECT_EQ(sleep.take(), Calls{"release"});
    clock.now = at(14, 10, 9);
    scheduler.btnStartClick(); // Pokračovat: 1:29:59 from 14:10:09
    EXPECT_EQ(sleep.take(), Calls{"hold Čeká na vypnutí počítače v 15:40:08"});
    scheduler.btnResetClick();
    EXPECT_EQ(sleep.take(), Calls{"release"});
    scheduler.btnResetClick(); // nothing held, nothing to let go
    EXPECT_EQ(sleep.take(), Calls{});

    type(at(0, 0, 2));
    scheduler.btnStartClick();
    scheduler.tmrCasovac2Timer();
    EXPECT_EQ(sleep.take(), Calls{"hold Čeká na vypnutí počítače ve 14:10:11"});
    scheduler.tmrCasovac2Timer(); // run out: let go as the request is made
    EXPECT_EQ(power.requests, 1);
    EXPECT_EQ(sleep.take(), Calls{"release"});
}

TEST_F(SleepHoldTest, AClockTimeLetsGoAtTheRequestAndHoldsAgainWhereItWasRefused) {
    selectMode(itemIndexOf(Mode::ClockTime));
    type(at(23, 30, 0));
    scheduler.btnStartClick();
    EXPECT_EQ(sleep.take(), Calls{"hold Čeká na vypnutí počítače ve 23:30"});
    power.outcomes.push_back(PowerOffOutcome::fail("refused"));
    clockAt(23, 29, 59);
    scheduler.tmrCasovac3Timer();
    clockAt(23, 30, 0);
    scheduler.tmrCasovac3Timer();
    ASSERT_EQ(power.requests, 1);
    // Refused: still armed for the next 23:30, and awake for it.
    EXPECT_EQ(sleep.take(), (Calls{"release", "hold Čeká na vypnutí počítače ve 23:30"}));
    clockAt(23, 31, 0);
    scheduler.tmrCasovac3Timer();
    EXPECT_EQ(sleep.take(), Calls{});
    selectMode(itemIndexOf(Mode::Countdown)); // a mode switch ends it
    EXPECT_EQ(sleep.take(), Calls{"release"});
}

TEST_F(SleepHoldTest, APostponingHoldsWithTheLaterMoment) {
    selectMode(itemIndexOf(Mode::ClockTime));
    type(at(23, 58, 0));
    scheduler.btnStartClick();
    scheduler.postpone();
    EXPECT_EQ(sleep.take(), (Calls{"hold Čeká na vypnutí počítače ve 23:58",
                                   "hold Čeká na vypnutí počítače v 0:08"}));
}

TEST_F(SleepHoldTest, AllowedSleepHoldsNothingUntilTheScheduleEnds) {
    scheduler.allowSleep();
    type(at(1, 0, 0));
    scheduler.btnStartClick();
    scheduler.postpone();
    scheduler.btnStartClick(); // Pauza
    scheduler.btnStartClick(); // Pokračovat: the same schedule
    EXPECT_EQ(sleep.take(), Calls{});
    scheduler.btnResetClick();
    type(at(1, 0, 0));
    scheduler.btnStartClick(); // a new one holds
    EXPECT_EQ(sleep.take(), Calls{"hold Čeká na vypnutí počítače v 15:05:09"});
    scheduler.allowSleep(); // allowed once armed: let go at once
    EXPECT_EQ(sleep.take(), Calls{"release"});
}

TEST_F(SleepHoldTest, WhatIsHeldIsLetGoWhenTheSchedulerGoes) {
    FakeSleepHold held;
    {
        Scheduler gone{controls, clock, power, box, TimeSettings::builtFor()};
        gone.setSleepHold(&held);
        type(at(0, 10, 0));
        gone.btnStartClick();
    }
    EXPECT_EQ(held.calls, (Calls{"hold Čeká na vypnutí počítače ve 14:15:09", "release"}));
}
