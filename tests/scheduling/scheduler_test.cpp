/*
 * Drives the scheduler through its button, mode and timer handlers and checks the controls, the
 * message box and the number of power-off requests. No real time passes: a countdown advances by
 * one second for each call of its tick handler, while a clock time is compared with the clock a
 * test sets, so the clock panel has to be refreshed before the check. The start button arms,
 * pauses and continues; reset and a mode switch end the schedule. Later tests answer requests
 * late, destroy the scheduler first, or change the time settings, to pin what holds when events
 * overlap.
 */
#include "tests/scheduling/schedulerfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The fixture's names: the scheduling layer's, the fakes, testkit::at.
using namespace schedulertest;

TEST_F(SchedulerTest, CreationShowsTheClockAndClearsThePicker) {
    EXPECT_EQ(controls.clock, "14:05:09");
    // An empty picker holds the design date with a zero time part, so "no time set" is that date
    // and not the number 0.
    EXPECT_EQ(controls.store.read(), TimeStore::kDesignDate);
    expectFresh();
}

TEST_F(SchedulerTest, ClockPanelIsRewrittenOnlyWhenTheTextChanges) {
    // Creation has already written the panel, so the test counts from here. A tick within the same
    // second, 900 ms on, must not write again.
    const int writes = controls.clockWrites;
    clockAt(14, 5, 9, 900);
    EXPECT_EQ(controls.clockWrites, writes);
    EXPECT_EQ(controls.clock, "14:05:09");
    clockAt(14, 5, 10, 5);
    EXPECT_EQ(controls.clockWrites, writes + 1);
    EXPECT_EQ(controls.clock, "14:05:10");
}

TEST_F(SchedulerTest, StartWithZeroTimeIsRefusedInEitherMode) {
    for (int mode : {itemIndexOf(Mode::Countdown), itemIndexOf(Mode::ClockTime)}) {
        selectMode(mode);
        // Choosing the clock-time mode has just loaded a time; the reset clears it, so that both
        // modes start from zero.
        scheduler.btnResetClick();
        scheduler.btnStartClick();
        expectFresh();
    }
    // One box for each of the two modes.
    EXPECT_EQ(box.shown, (std::vector<std::string>(2, "Nastavte čas vypnutí!")));
    EXPECT_EQ(power.requests, 0);
}

TEST_F(SchedulerTest, CountdownShowsEachSecondAndRequestsOnceAtZero) {
    type(at(0, 0, 3));
    scheduler.btnStartClick();
    EXPECT_TRUE(controls.countdownTimer);
    EXPECT_FALSE(controls.pickerEnabled);
    EXPECT_FALSE(controls.pickerVisible);
    EXPECT_TRUE(controls.substituteVisible);
    EXPECT_EQ(controls.start, "&Pauza");
    // The caption is noted before the first tick because arming already shows the full time. A
    // tick subtracts first and then shows, so three ticks add 2, 1 and 0, and the request comes
    // with the zero.
    std::vector<std::string> panel{controls.substituteCaption};
    std::vector<int> requests;
    for (int tick = 0; tick < 3; ++tick) {
        scheduler.tmrCasovac2Timer();
        panel.push_back(controls.substituteCaption);
        requests.push_back(power.requests);
    }
    EXPECT_EQ(panel, (std::vector<std::string>{"0:00:03", "0:00:02", "0:00:01", "0:00:00"}));
    EXPECT_EQ(requests, (std::vector<int>{0, 0, 1}));
    // Ran out: disarmed, the panel stays, and the button still reads "&Pauza".
    EXPECT_FALSE(scheduler.armed());
    EXPECT_TRUE(controls.substituteVisible);
    EXPECT_FALSE(controls.pickerVisible);
    EXPECT_EQ(controls.start, "&Pauza");
    EXPECT_TRUE(box.shown.empty());

    // The button still reads as a pause, but nothing is armed and the time left is zero. The press
    // is therefore taken as a start and refused, without a second request.
    scheduler.btnStartClick();
    EXPECT_EQ(box.shown, std::vector<std::string>{"Nastavte čas vypnutí!"});
    EXPECT_EQ(power.requests, 1);
    scheduler.btnResetClick();
    expectFresh();
}

TEST_F(SchedulerTest, LongCountdownEndsExactlyOnTheLastTick) {
    type(at(1, 30, 0));
    scheduler.btnStartClick();
    int ticks = 0;
    // The bound stops a countdown that misses zero; 1:30:00 should take 5400 ticks.
    while (controls.countdownTimer && ticks < 6000) {
        scheduler.tmrCasovac2Timer();
        ++ticks;
        // Times are fractions of a day, and a second, 1/86400, has no exact binary value.
        // Thousands of subtractions must still reach zero on tick 5400, not one tick earlier or
        // later.
        ASSERT_EQ(power.requests, ticks == 5400 ? 1 : 0) << ticks;
    }
    EXPECT_EQ(ticks, 5400);
    EXPECT_EQ(controls.substituteCaption, "0:00:00");
}

TEST_F(SchedulerTest, PauseKeepsTheRemainingTimeAndContinueResumesFromIt) {
    type(at(0, 41, 20));
    scheduler.btnStartClick();
    for (int i = 0; i < 3; ++i) {
        scheduler.tmrCasovac2Timer();
    }
    scheduler.btnStartClick(); // pause
    EXPECT_FALSE(scheduler.armed());
    EXPECT_EQ(controls.start, "P&okračovat");
    EXPECT_TRUE(controls.pickerEnabled);
    EXPECT_TRUE(controls.pickerVisible);
    EXPECT_FALSE(controls.substituteVisible);
    // The picker takes over the time left, 0:41:20 less three ticks, and continuing arms from what
    // it holds.
    EXPECT_EQ(controls.setTime(), "0:41:17");
    // The clock moves on by most of an hour. A countdown counts its own ticks, so the time left
    // must not change.
    clockAt(15, 0, 0);         // time passes while paused
    scheduler.btnStartClick(); // continue
    EXPECT_TRUE(controls.countdownTimer);
    EXPECT_EQ(controls.substituteCaption, "0:41:17");
    EXPECT_EQ(controls.start, "&Pauza");
    scheduler.tmrCasovac2Timer();
    EXPECT_EQ(controls.substituteCaption, "0:41:16");
}

TEST_F(SchedulerTest, ResetFromAnyStateGivesTheFreshState) {
    // The four states are untouched, a running countdown, a paused countdown and an armed clock
    // time.
    const std::vector<std::function<void()>> states = {
        [] {},
        [&] {
            type(at(0, 10, 0));
            scheduler.btnStartClick();
        },
        [&] {
            type(at(0, 10, 0));
            scheduler.btnStartClick();
            scheduler.btnStartClick();
        },
        [&] {
            selectMode(itemIndexOf(Mode::ClockTime));
            // Nothing is typed here: choosing the mode has already put a time other than zero into
            // the picker.
            scheduler.btnStartClick();
        },
    };
    for (const auto& reach : states) {
        // One of the states leaves the clock-time mode chosen, so the mode is put back before the
        // next state is reached.
        selectMode(itemIndexOf(Mode::Countdown));
        scheduler.btnResetClick();
        reach();
        scheduler.btnResetClick();
        expectFresh();
        EXPECT_EQ(controls.substituteCaption, "0:00:00");
    }
}

TEST_F(SchedulerTest, ClockTimeModeLoadsTheClockMinusOneSecondAndFiresAtTheTarget) {
    selectMode(itemIndexOf(Mode::ClockTime));
    // The panel shows 14:05:09 and the picker gets a second less. Started unchanged, it means the
    // next day and does not fire at once.
    EXPECT_EQ(controls.setTime(), "14:05:08");
    EXPECT_EQ(controls.start, "&Start");
    type(at(14, 5, 12));
    scheduler.btnStartClick();
    EXPECT_TRUE(controls.clockTimeTimer);
    EXPECT_FALSE(controls.countdownTimer);
    EXPECT_EQ(controls.substituteCaption, "14:05:12");
    for (int s = 10; s <= 13; ++s) {
        clockAt(14, 5, s, 30);
        scheduler.tmrCasovac3Timer();
        // The target is 14:05:12: checks at :10 and :11 ask nothing, the one at :12 asks, and :13
        // adds no further request.
        EXPECT_EQ(power.requests, s >= 12 ? 1 : 0) << s;
        EXPECT_EQ(controls.substituteCaption, "14:05:12"); // static while armed
    }
    // Unlike a countdown, which disarms when it runs out, a clock time keeps its timer running
    // after the request.
    EXPECT_TRUE(controls.clockTimeTimer); // still armed after the request
}

TEST_F(SchedulerTest, TwoClockTimeChecksInOneShownSecondMakeOneRequest) {
    selectMode(itemIndexOf(Mode::ClockTime));
    type(at(14, 5, 12));
    scheduler.btnStartClick();
    // Checks can drift within a second. The one at 11.990 is before the target, 12.003 fires, and
    // 12.998 shows the same second again and must not fire twice.
    clockAt(14, 5, 11, 990);
    scheduler.tmrCasovac3Timer();
    clockAt(14, 5, 12, 3);
    scheduler.tmrCasovac3Timer();
    clockAt(14, 5, 12, 998); // a check that came early for the next second
    scheduler.tmrCasovac3Timer();
    EXPECT_EQ(power.requests, 1);
    clockAt(14, 5, 13, 2);
    scheduler.tmrCasovac3Timer();
    EXPECT_EQ(power.requests, 1);
    // After a pause the same second is checked anew, and has passed.
    scheduler.btnStartClick();
    scheduler.btnStartClick();
    scheduler.tmrCasovac3Timer();
    EXPECT_EQ(power.requests, 1);
}

TEST_F(SchedulerTest, ClockTimeTargetJustPassedWaitsForTheNextDay) {
    selectMode(itemIndexOf(Mode::ClockTime)); // 14:05:08 while the clock shows 14:05:09
    scheduler.btnStartClick();
    // The target lies one second behind the clock, so the first check already finds it passed. A
    // clock time in the past is not due now; its next coming is tomorrow.
    for (int s = 9; s < 20; ++s) {
        clockAt(14, 5, s);
        scheduler.tmrCasovac3Timer();
    }
    EXPECT_EQ(power.requests, 0);
    // The next day comes round (a jump of almost a day is no skipped tick),
    // a minute and more before the moment.
    clockAt(14, 4, 7);
    scheduler.tmrCasovac3Timer();
    EXPECT_EQ(power.requests, 0);
    // Runs from 14:04:08 to 14:05:07, the last second before the target; s / 60 carries the count
    // into the next minute.
    for (int s = 8; s < 68; ++s) {
        clockAt(14, 4 + s / 60, s % 60);
        scheduler.tmrCasovac3Timer();
    }
    EXPECT_EQ(power.requests, 0);
    clockAt(14, 5, 8, 500);
    scheduler.tmrCasovac3Timer();
    EXPECT_EQ(power.requests, 1);
}

TEST_F(SchedulerTest, MidnightClockLoadsTheLastSecondOfTheDay) {
    clockAt(0, 0, 0, 400);
    EXPECT_EQ(controls.clock, "0:00:00");
    selectMode(itemIndexOf(Mode::ClockTime));
    // One second before midnight wraps round to the end of the day and does not go below zero.
    EXPECT_EQ(controls.setTime(), "23:59:59");
}

TEST_F(SchedulerTest, SkippedClockSecondStillFiresButLargeJumpsDoNot) {
    struct Case {
        const char* name;
        std::vector<int> shown; // seconds of the day seen by successive checks
        int requests;
    };
    const int t = 14 * 3600 + 5 * 60 + 30; // target 14:05:30
    // Two checks less than a minute apart count as one late tick. From t - 1 to t + 58 is 59
    // seconds and fires; to t + 59 is 60 and does not. A first check past the target has no
    // earlier check to compare with, so it cannot have skipped anything.
    const std::vector<Case> cases = {
        {"on time", {t - 2, t - 1, t, t + 1}, 1},
        {"target second skipped", {t - 2, t - 1, t + 1, t + 2}, 1},
        {"late by most of a minute", {t - 1, t + 58}, 1},
        {"a minute or more: woke from sleep", {t - 1, t + 59}, 0},
        {"a long jump", {t - 600, t + 600}, 0},
        {"clock set back over the target", {t + 5, t - 5}, 0},
        {"first check after arming is past it", {t + 1, t + 2}, 0},
        {"two checks in one second ask once", {t, t, t + 1}, 1},
    };
    for (const auto& c : cases) {
        scheduler.btnResetClick();
        selectMode(itemIndexOf(Mode::Countdown));
        selectMode(itemIndexOf(Mode::ClockTime));
        type(at(14, 5, 30));
        // The fake adds up its requests, so the count goes back to zero for the row.
        power.requests = 0;
        scheduler.btnStartClick();
        for (int s : c.shown) {
            clockAt(s / 3600, s / 60 % 60, s % 60);
            scheduler.tmrCasovac3Timer();
        }
        EXPECT_EQ(power.requests, c.requests) << c.name;
    }
}

TEST(ClockTargetDue, PassedGoingForwardWhileRunningFiresSleptThroughDoesNot) {
    constexpr std::int64_t h = 3600;
    constexpr std::int64_t day = 24 * h;
    struct Case {
        const char* name;
        // In order: the second of the day at the last check, the second shown now, how far the
        // local clock moved between them in seconds (nullopt if unknown), and the milliseconds
        // spent asleep.
        ClockStep step;
        std::int64_t target;
        bool due;
    };
    // The two shown seconds alone are ambiguous, so the movement decides. In spring the clock goes
    // from 1:59:59 to 3:00:00, a movement of 3601 seconds, and 2:30 was passed on the way. In
    // autumn it moves back by 3599, so nothing was passed. After sleep, passing the target is not
    // enough, but waking exactly on it still fires.
    const std::vector<Case> cases = {
        {"shown exactly", {100, 101, 1, 0}, 101, true},
        {"a late tick skipped the second", {100, 102, 2, 0}, 101, true},
        {"stepped on by 75 s over it", {100, 175, 75, 0}, 150, true},
        {"stepped on by 2 h over it", {10 * h, 12 * h, 2 * h, 0}, 11 * h, true},
        {"stepped on, short of it", {100, 175, 75, 0}, 200, false},
        {"the spring's missing hour", {2 * h - 1, 3 * h, h + 1, 0}, 2 * h + 30 * 60, true},
        {"its first second", {2 * h - 1, 3 * h, h + 1, 0}, 2 * h, true},
        {"a program stalled 70 s", {100, 170, 70, 0}, 150, true},
        {"slept through it", {100, 4000, 3900, 3'890'000}, 200, false},
        {"woke exactly on it", {100, 4000, 3900, 3'890'000}, 4000, true},
        {"stepped back an hour", {2 * h, h, -h, 0}, h + 1800, false},
        {"autumn's repeated hour", {3 * h, 2 * h, -h + 1, 0}, 2 * h + 1800, false},
        {"across midnight", {day - 1, 1, 2, 0}, 0, true},
        // A day or more (NTP putting right a clock days behind): the target is
        // a time of day, and its next coming is still ahead.
        {"stepped on by two days, over it",
         {8 * h, 8 * h + 60, 2 * day + 60, 0},
         8 * h + 30,
         false},
        {"stepped on by two days to 08:00, 23:00 set", {8 * h, 8 * h, 2 * day, 0}, 23 * h, false},
        {"stepped on by a day less a second", {100, 99, day - 1, 0}, 50, true},
        {"stepped on by more than a day, onto it", {100, 200, day + 100, 0}, 200, true},
        // Where the movement is not known, a jump counts as a wake-up.
        {"unknown: late tick", {100, 102, std::nullopt, 0}, 101, true},
        {"unknown: jump", {100, 175, std::nullopt, 0}, 150, false},
    };
    for (const auto& c : cases) {
        // The decision is a plain function of the step and the target, so it is tested here
        // without a scheduler, controls or timers.
        EXPECT_EQ(clockTargetDue(c.step, c.target), c.due) << c.name;
    }
}

TEST_F(SchedulerTest, AClockSteppedOverTheTargetFiresWhereTheClockTellsItsMovement) {
    struct MovingClock : Clock {
        TDateTime now = 0;
        std::int64_t local = 0;
        std::int64_t suspended = 0;
        TDateTime timeOfDay() override { return now; }
        // A clock that reports its movement lets the scheduler tell a stepped clock from a machine
        // that slept; both rounds below show the same times of day.
        std::optional<std::int64_t> localSeconds() override { return local; }
        std::int64_t suspendedMs() override { return suspended; }
        void at(int hh, int mm, int ss) {
            // The member named at hides the free function of that name, hence the leading colons.
            now = ::at(hh, mm, ss);
            // Kept in step with the time of day on a fixed base: from 14:00:00 to 14:01:15 it
            // moves by 75.
            local = 1'800'000'000 + hh * 3600 + mm * 60 + ss;
        }
    };
    for (const bool slept : {false, true}) {
        MovingClock moving;
        // A power-off of its own for the round, so its count starts at zero.
        FakePowerOff requests;
        Scheduler s{controls, moving, requests, box, TimeSettings::builtFor()};
        moving.at(14, 0, 0);
        s.FormCreate();
        controls.mode = itemIndexOf(Mode::ClockTime);
        s.rgZpusobVypnutiClick();
        type(at(14, 0, 30));
        s.btnStartClick();
        s.tmrCasovacTimer();
        // This first check, at 14:00:00, gives the next one a reading to measure from; without it
        // the jump would be a first check.
        s.tmrCasovac3Timer();
        moving.at(14, 1, 15); // 75 s on
        // Asleep for 74 of the 75 seconds, the machine missed the target at 14:00:30 and must not
        // fire on waking. Awake, it must fire although the step is longer than a minute.
        moving.suspended = slept ? 74'000 : 0;
        s.tmrCasovacTimer();
        s.tmrCasovac3Timer();
        EXPECT_EQ(requests.requests, slept ? 0 : 1) << (slept ? "slept" : "ran");
        // The controls are shared with the next round, which needs them unarmed and the picker
        // back.
        s.btnResetClick();
    }
}

// The warning a minute before: which tick of a countdown gives it, for each
// way the countdown was armed, paused and continued.
TEST_F(SchedulerTest, CountdownWarnsOnceWhenOneMinuteIsLeft) {
    struct Case {
        const char* name;
        TDateTime set;
        // Seconds left at which the user pauses and continues at once (0: never).
        int pauseAt;
        std::vector<int> warnedWithLeft;
    };
    // The warning belongs to the tick that leaves 60 seconds. Started from exactly a minute, the
    // first tick leaves 59, so none comes. Pausing at 65 must not lose the warning, and pausing at
    // 50, after it, must not bring it again.
    const std::vector<Case> cases = {
        {"a minute and five seconds", at(0, 1, 5), 0, {60}},
        {"half a minute", at(0, 0, 30), 0, {}},
        {"exactly a minute", at(0, 1, 0), 0, {}},
        {"paused above the minute", at(0, 1, 10), 65, {60}},
        {"paused after the warning", at(0, 1, 10), 50, {60}},
        {"an hour", at(1, 0, 0), 0, {60}},
    };
    for (const auto& c : cases) {
        FakeWarning warning;
        scheduler.setWarning(&warning);
        scheduler.btnResetClick();
        type(c.set);
        scheduler.btnStartClick();
        std::vector<int> warnedWithLeft;
        // The time is a fraction of a day, so it is rounded to whole seconds; plain truncation
        // could lose one. For 0:01:05 the loop starts at 64, what the first tick leaves.
        for (int left = static_cast<int>(std::lround(c.set * 86400.0)) - 1; left >= 0; --left) {
            const int before = warning.shown;
            scheduler.tmrCasovac2Timer();
            if (warning.shown != before) {
                warnedWithLeft.push_back(left);
            }
            // The second condition makes 0 mean no pause, as the countdown is over by then.
            if (left == c.pauseAt && left > 0) {
                scheduler.btnStartClick(); // Pauza
                scheduler.btnStartClick(); // Pokračovat
            }
        }
        EXPECT_EQ(warnedWithLeft, c.warnedWithLeft) << c.name;
        // The rows run down to zero, so besides the warning they show that pausing neither loses
        // nor doubles the request.
        EXPECT_EQ(power.requests, 1) << c.name;
        power.requests = 0;
    }
}

TEST_F(SchedulerTest, ResetOrANewArmingWarnsAfresh) {
    FakeWarning warning;
    scheduler.setWarning(&warning);
    type(at(0, 1, 2));
    scheduler.btnStartClick();
    // Two ticks bring 0:01:02 to one minute, the first warning.
    for (int i = 0; i < 2; ++i) {
        scheduler.tmrCasovac2Timer();
    }
    EXPECT_EQ(warning.shown, 1);
    scheduler.btnResetClick();
    type(at(0, 1, 1));
    scheduler.btnStartClick();
    // One tick from 0:01:01 reaches the minute again. The reset must have cleared the mark that a
    // warning was given, or the count would stay at 1.
    scheduler.tmrCasovac2Timer();
    EXPECT_EQ(warning.shown, 2);
}

TEST_F(SchedulerTest, ClockTimeWarnsOnTheSecondAMinuteBeforeTheTarget) {
    struct Case {
        const char* name;
        TDateTime clock; // when armed
        TDateTime target;
        std::vector<TDateTime> shown; // the seconds the clock panel then shows
        int warnings;
    };
    // The warning second is the target less 60: 14:04:30 for 14:05:30, and 23:59:20 the evening
    // before for 0:00:20. Going from :29 to :31 passes it and still warns, while armed at 14:05:00
    // it already lies behind.
    const std::vector<Case> cases = {
        {"the warning second", at(14, 4, 0), at(14, 5, 30), {at(14, 4, 29), at(14, 4, 30)}, 1},
        {"not before it", at(14, 4, 0), at(14, 5, 30), {at(14, 4, 28), at(14, 4, 29)}, 0},
        {"a skipped clock second on it",
         at(14, 4, 0),
         at(14, 5, 30),
         {at(14, 4, 29), at(14, 4, 31)},
         1},
        {"across midnight", at(23, 58, 0), at(0, 0, 20), {at(23, 59, 19), at(23, 59, 20)}, 1},
        {"armed with less than a minute",
         at(14, 5, 0),
         at(14, 5, 30),
         {at(14, 5, 1), at(14, 5, 2)},
         0},
        {"and never twice",
         at(14, 4, 0),
         at(14, 5, 30),
         {at(14, 4, 30), at(14, 4, 31), at(14, 4, 30)},
         1},
    };
    for (const auto& c : cases) {
        FakeWarning warning;
        scheduler.setWarning(&warning);
        scheduler.btnResetClick();
        selectMode(itemIndexOf(Mode::ClockTime));
        // Set after the mode is chosen and before Start, so that the row's own time is the one on
        // the panel at arming.
        clock.now = c.clock;
        scheduler.tmrCasovacTimer();
        type(c.target);
        scheduler.btnStartClick();
        for (TDateTime t : c.shown) {
            clock.now = t;
            // The panel moves first and the check follows, the order in which the check sees the
            // new second.
            scheduler.tmrCasovacTimer();
            scheduler.tmrCasovac3Timer();
        }
        EXPECT_EQ(warning.shown, c.warnings) << c.name;
        // The shown seconds stop short of the target, so a request here would mean that the
        // warning second was taken for the target.
        EXPECT_EQ(power.requests, 0) << c.name;
    }
}

TEST_F(SchedulerTest, SkippedTickAcrossMidnight) {
    selectMode(itemIndexOf(Mode::ClockTime));
    type(at(23, 59, 59));
    scheduler.btnStartClick();
    clockAt(23, 59, 58);
    scheduler.tmrCasovac3Timer();
    // From 23:59:58 to 0:00:01 is a step of three seconds over the target at 23:59:59. Compared as
    // plain numbers the clock would seem to have gone back, and the target would be lost.
    clockAt(0, 0, 1);
    scheduler.tmrCasovac3Timer();
    EXPECT_EQ(power.requests, 1);
}

TEST_F(SchedulerTest, ContinuingAfterTheTargetPassedDoesNotFire) {
    selectMode(itemIndexOf(Mode::ClockTime));
    type(at(14, 5, 30));
    scheduler.btnStartClick();
    clockAt(14, 5, 29);
    scheduler.tmrCasovac3Timer();
    scheduler.btnStartClick(); // pause
    clockAt(14, 5, 35);
    // Continuing must forget the check made at 14:05:29. Measured from there, 14:05:35 is a step
    // of six seconds over the target and would look like a skipped tick, although the user had
    // paused meanwhile.
    scheduler.btnStartClick(); // continue
    scheduler.tmrCasovac3Timer();
    EXPECT_EQ(power.requests, 0);
}

TEST_F(SchedulerTest, ModeSwitchWhileArmedDisarms) {
    type(at(0, 0, 2));
    scheduler.btnStartClick();
    // A mode switch ends the schedule and puts the button and the picker's time in order, but it
    // does not bring the picker back; only the time underneath is replaced by the clock's.
    selectMode(itemIndexOf(Mode::ClockTime));
    EXPECT_FALSE(scheduler.armed());
    EXPECT_EQ(controls.start, "&Start");
    EXPECT_FALSE(controls.pickerVisible); // picker and panel are left as they were
    EXPECT_FALSE(controls.pickerEnabled);
    EXPECT_TRUE(controls.substituteVisible);
    EXPECT_EQ(controls.setTime(), "14:05:08");

    scheduler.btnStartClick(); // arm the clock time
    EXPECT_TRUE(controls.clockTimeTimer);
    selectMode(itemIndexOf(Mode::Countdown));
    EXPECT_FALSE(scheduler.armed());
    EXPECT_EQ(controls.setTime(), "0:00:00");
    // Returning to the countdown has set the time to zero, so Start is refused. The refusal does
    // not restore the picker either; the reset below does.
    scheduler.btnStartClick();
    EXPECT_EQ(box.shown, std::vector<std::string>{"Nastavte čas vypnutí!"});
    EXPECT_FALSE(controls.pickerVisible);
    scheduler.btnResetClick();
    expectFresh();
    EXPECT_EQ(power.requests, 0);
}

TEST_F(SchedulerTest, ResetDuringTheFinalSecondLeavesNothingToFire) {
    type(at(0, 0, 1));
    scheduler.btnStartClick();
    scheduler.btnResetClick();
    // With the timer off no further tick can arrive, and it is the tick that would make the
    // request.
    EXPECT_FALSE(controls.countdownTimer);
    EXPECT_EQ(power.requests, 0);
}

TEST_F(SchedulerTest, PauseInTheLastSecondHoldsTheRequestUntilContinued) {
    type(at(0, 0, 2));
    scheduler.btnStartClick();
    scheduler.tmrCasovac2Timer(); // 0:00:01 left
    scheduler.btnStartClick();    // pause
    EXPECT_EQ(power.requests, 0);
    EXPECT_EQ(controls.setTime(), "0:00:01");
    // Continuing with one second left arms again but asks nothing by itself; the request waits for
    // the next tick, so that second is counted in full.
    scheduler.btnStartClick(); // continue
    EXPECT_EQ(power.requests, 0);
    scheduler.tmrCasovac2Timer();
    EXPECT_EQ(power.requests, 1);
}

TEST_F(SchedulerTest, FailedRequestIsShownOncePerRequestAndTheStateStays) {
    // The fake gives this outcome to the request. It carries both the system's own text, for the
    // second line of the box, and the obstacle that supplies the reason in the first.
    power.outcomes = {PowerOffOutcome::fail("org.freedesktop.DBus.Error.AccessDenied: denied",
                                            PowerOffObstacle::NotPermitted)};
    type(at(0, 0, 1));
    scheduler.btnStartClick();
    scheduler.tmrCasovac2Timer();
    EXPECT_EQ(power.requests, 1);
    EXPECT_EQ(box.shown,
              std::vector<std::string>{
                  "Počítač se nepodařilo vypnout: tento uživatel nemá právo počítač vypnout.\n"
                  "Shutdown failed with org.freedesktop.DBus.Error.AccessDenied: denied"});
    // A failure changes nothing on the form: it looks as after a countdown that ran out normally,
    // and the schedule is not armed again to retry.
    EXPECT_EQ(controls.start, "&Pauza");
    EXPECT_TRUE(controls.substituteVisible);
    EXPECT_FALSE(scheduler.armed());
}

TEST_F(SchedulerTest, ClockTimeFailureBoxWithTicksInsideRequestsNoMoreThanItShould) {
    // While the failure box is open its nested loop runs both timers; the
    // check must not take the second it already fired on for a skipped one.
    selectMode(itemIndexOf(Mode::ClockTime));
    type(at(14, 5, 30));
    scheduler.btnStartClick();
    clockAt(14, 5, 29);
    scheduler.tmrCasovac3Timer();
    power.outcomes = {PowerOffOutcome::fail("5")};
    // These two checks run inside the one at 14:05:30, while its box is open. That second has to
    // be recorded before the request is made: measured from :29, the check at :31 would find :30
    // skipped and ask again.
    box.whileOpen = [&] {
        clockAt(14, 5, 31);
        scheduler.tmrCasovac3Timer();
        clockAt(14, 5, 32);
        scheduler.tmrCasovac3Timer();
    };
    clockAt(14, 5, 30);
    scheduler.tmrCasovac3Timer();
    EXPECT_EQ(power.requests, 1);
    EXPECT_EQ(box.shown,
              std::vector<std::string>{"Počítač se nepodařilo vypnout.\nShutdown failed with 5"});
}

TEST_F(SchedulerTest, ARequestAwaitingItsAnswerIsTheOnlyOneAndTheNextIsMadeOnceItIsAnswered) {
    // This fake holds its answers back until the test gives them, so a request can stay open while
    // other handlers run.
    SlowPowerOff slow;
    Scheduler waiting{controls, clock, slow, box, TimeSettings::builtFor()};
    waiting.FormCreate();
    selectMode(itemIndexOf(Mode::ClockTime));
    type(at(14, 5, 30));
    waiting.btnStartClick();
    // Due at 14:05:30; the same second checked again, then a reset and a
    // countdown that falls due while the system has not answered yet.
    clock.now = at(14, 5, 29);
    // This scheduler's own handler refreshes the panel, so its check sees the new second.
    waiting.tmrCasovacTimer();
    waiting.tmrCasovac3Timer();
    clock.now = at(14, 5, 30);
    waiting.tmrCasovacTimer();
    waiting.tmrCasovac3Timer();
    ASSERT_EQ(slow.requests, 1);
    waiting.btnResetClick();
    controls.mode = itemIndexOf(Mode::Countdown);
    waiting.rgZpusobVypnutiClick();
    type(at(0, 0, 1));
    waiting.btnStartClick();
    waiting.tmrCasovac2Timer();
    // The countdown has fallen due, but one request is still open. It is remembered and not sent,
    // and no box is shown for it.
    EXPECT_EQ(slow.requests, 1);
    EXPECT_TRUE(box.shown.empty());
    // The answer: shown as a synchronous one would be, and the countdown that
    // fell due meanwhile asks at once, not after the box is closed.
    slow.answer(PowerOffOutcome::fail("org.freedesktop.DBus.Error.NoReply: timeout"));
    // The first answer releases the waiting request, which makes the count 2.
    EXPECT_EQ(slow.requests, 2);
    EXPECT_EQ(box.shown, std::vector<std::string>{
                             "Počítač se nepodařilo vypnout.\n"
                             "Shutdown failed with org.freedesktop.DBus.Error.NoReply: timeout"});
    slow.answer(PowerOffOutcome::accept());
    // Nothing else was waiting, so an accepted answer leads to no third request and no second box.
    EXPECT_EQ(slow.requests, 2);
    EXPECT_EQ(box.shown.size(), 1U);
}

TEST_F(SchedulerTest, ARequestThatFellDueWhileOneWasAnsweredIsDroppedWhereItNoLongerHolds) {
    // Why not: the first was accepted (the machine is going down), or the
    // user reset or armed anew before the answer came.
    enum class Between { Nothing, Reset, ArmedAnew };
    struct Case {
        const char* name;
        PowerOffOutcome first;
        Between between;
        int requests;
    };
    const std::vector<Case> cases = {
        {"first refused", PowerOffOutcome::fail("no"), Between::Nothing, 2},
        {"first accepted", PowerOffOutcome::accept(), Between::Nothing, 1},
        {"reset before the answer", PowerOffOutcome::fail("no"), Between::Reset, 1},
        {"armed anew before the answer", PowerOffOutcome::fail("no"), Between::ArmedAnew, 1},
    };
    for (const auto& c : cases) {
        SlowPowerOff slow;
        Scheduler waiting{controls, clock, slow, box, TimeSettings::builtFor()};
        waiting.FormCreate();
        controls.mode = itemIndexOf(Mode::Countdown);
        // The first round makes the request that stays open, and the second falls due behind it.
        // The count of 1 below confirms that the second one is held back.
        for (int round = 0; round < 2; ++round) {
            type(at(0, 0, 1));
            waiting.btnStartClick();
            waiting.tmrCasovac2Timer();
        }
        ASSERT_EQ(slow.requests, 1) << c.name;
        if (c.between == Between::Reset) {
            waiting.btnResetClick();
        } else if (c.between == Between::ArmedAnew) {
            // Ten minutes on, this arming is not due. It replaces the countdown that ran out, and
            // with it that countdown's claim to a request.
            type(at(0, 10, 0));
            waiting.btnStartClick();
        }
        slow.answer(c.first);
        EXPECT_EQ(slow.requests, c.requests) << c.name;
        // Answers whatever is still open, so the row ends with no request pending; a row that
        // expects two has one left here.
        while (!slow.waiting.empty()) {
            slow.answer(PowerOffOutcome::accept());
        }
    }
}

TEST_F(SchedulerTest, AnAnswerAfterTheSchedulerIsGoneFindsNobody) {
    // Outlives the scheduler below, as a system call in progress would, and still holds its
    // callback when the answer is given.
    SlowPowerOff slow;
    {
        Scheduler gone{controls, clock, slow, box, TimeSettings::builtFor()};
        gone.FormCreate();
        type(at(0, 0, 1));
        gone.btnStartClick();
        gone.tmrCasovac2Timer();
    }
    ASSERT_EQ(slow.requests, 1);
    slow.answer(PowerOffOutcome::fail("late")); // ASan would catch a use after free
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(SchedulerTest, CountdownIsDisarmedBeforeTheRequest) {
    // A failure box runs a nested loop: no further countdown tick may come from it.
    type(at(0, 0, 1));
    scheduler.btnStartClick();
    // Starts as true, so the test also fails if the hook inside the request is not reached.
    bool armedDuringRequest = true;
    power.during = [&] { armedDuringRequest = scheduler.armed(); };
    scheduler.tmrCasovac2Timer();
    EXPECT_EQ(power.requests, 1);
    EXPECT_FALSE(armedDuringRequest);
}

TEST_F(SchedulerTest, NoTimerLeftStopsArmingAtThatStep) {
    type(at(0, 5, 0));
    // Switching a timer on now throws, as it does when the system has none to give.
    controls.noTimersLeft = true;
    EXPECT_EQ(testkit::messageOf<EOutOfResources>([&] { scheduler.btnStartClick(); }),
              "Not enough timers available");
    // Shows the order of arming: the picker is disabled, then the timer is switched on, and only
    // then are the picker hidden and the button relabelled. A failure at the timer leaves the
    // later steps undone.
    EXPECT_FALSE(controls.pickerEnabled); // steps before the failure stay done
    EXPECT_TRUE(controls.pickerVisible);
    EXPECT_EQ(controls.start, "&Start");
}

TEST_F(SchedulerTest, UnknownModeIndexArmsNothing) {
    type(at(0, 5, 0));
    // An index that belongs to neither mode. Start has to leave before its first step, so the
    // picker is not even disabled.
    controls.mode = -1;
    scheduler.btnStartClick();
    EXPECT_FALSE(scheduler.armed());
    EXPECT_TRUE(controls.pickerEnabled);
}

TEST_F(SchedulerTest, ClockCaptionThatIsNoTimeFailsTheModeSwitch) {
    controls.clock = "x";
    controls.mode = itemIndexOf(Mode::ClockTime);
    // The mode switch reads its time back from the panel's text, so a caption that is no time ends
    // in a conversion error.
    EXPECT_THROW(scheduler.rgZpusobVypnutiClick(), EConvertError);
    EXPECT_EQ(controls.start, "&Start");
}

// The decisions hold under every locale, not only the one the program is built for.
class SchedulerUnderLocaleTest : public ::testing::TestWithParam<TimeSettings> {
protected:
    void SetUp() override { scheduler.FormCreate(); }

    FakeControls controls;
    FakeClock clock;
    FakePowerOff power;
    FakeMessageBox box;
    // The parameter may be read in a member initializer, because the framework sets it before it
    // constructs the test object.
    Scheduler scheduler{controls, clock, power, box, GetParam()};
};

TEST_P(SchedulerUnderLocaleTest, ZeroIsRefusedCountdownEndsAndClockTimeFires) {
    // Nothing has been typed since creation, so zero must be recognised by value, however the
    // locale writes it.
    scheduler.btnStartClick();
    EXPECT_EQ(box.shown, std::vector<std::string>{"Nastavte čas vypnutí!"});

    controls.setPickerTime(at(0, 0, 2));
    scheduler.btnStartClick();
    // The expected text is formatted with the same settings, so this holds for the different
    // separators and hour styles alike.
    EXPECT_EQ(controls.substituteCaption, LongTimeText(at(0, 0, 2), GetParam()));
    scheduler.tmrCasovac2Timer();
    scheduler.tmrCasovac2Timer();
    EXPECT_EQ(power.requests, 1);
    EXPECT_FALSE(scheduler.armed());

    controls.mode = itemIndexOf(Mode::ClockTime);
    scheduler.rgZpusobVypnutiClick(); // parses the clock panel
    // The panel text was written with the locale and must be read back with it: 14:05:09 less one
    // second. Comparing milliseconds of the day leaves out the date part.
    EXPECT_EQ(TimeOfDayMs(controls.pickerTime()), TimeOfDayMs(at(14, 5, 8)));
    controls.setPickerTime(at(9, 5, 7));
    scheduler.btnStartClick();
    clock.now = at(9, 5, 7, 100);
    scheduler.tmrCasovacTimer();
    scheduler.tmrCasovac3Timer();
    // One request from the countdown and one from the clock time, whose first check falls on the
    // target's own second.
    EXPECT_EQ(power.requests, 2);
}

namespace {

TimeSettings with(int leadingZero, int clockType, const std::string& sep) {
    // Starts from the built-for settings, so the fields not set below keep their usual values.
    // Both designators are filled in, so a format that writes them has a text for each half of the
    // day.
    TimeSettings s = TimeSettings::builtFor();
    s.hourLeadingZero = leadingZero;
    s.clockType = clockType;
    s.timeSeparator = sep;
    s.amDesignator = "AM";
    s.pmDesignator = "PM";
    return s;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Locales, SchedulerUnderLocaleTest,
                         ::testing::Values(TimeSettings::builtFor(), with(1, 1, ":"),
                                           with(0, 0, ":"), with(1, 0, "."), with(0, 1, "-")),
                         [](const auto& info) {
                             const TimeSettings& s = info.param;
                             // Test names may hold letters, digits and underscores, so the
                             // separator is written as its character code: a leading zero, clock
                             // type 1 and a colon give "zero1_clock1_sep58". The names must also
                             // differ from each other.
                             return "zero" + std::to_string(s.hourLeadingZero) + "_clock" +
                                    std::to_string(s.clockType) + "_sep" +
                                    std::to_string(static_cast<int>(s.timeSeparator[0]));
                         });

// The system announced other time settings: the next texts are made, and the
// clock panel read back, with them.
TEST(SchedulerSettingsChange, TheNextTextsFollowTheNewSettings) {
    FakeControls controls;
    FakeClock clock;
    FakePowerOff power;
    FakeMessageBox box;
    Scheduler scheduler{controls, clock, power, box, TimeSettings::builtFor()};
    clock.now = at(14, 5, 9);
    scheduler.FormCreate();
    EXPECT_EQ(controls.clock, "14:05:09");

    TimeSettings dotted = TimeSettings::builtFor();
    dotted.timeSeparator = ".";
    // Given between two ticks: the panel still shows colons until the next second is written.
    scheduler.setTimeSettings(dotted);
    clock.now = at(14, 5, 10);
    // Rewrites the panel with dots before the mode switch reads it. The text and the settings used
    // to parse it have to agree, or the conversion would fail.
    scheduler.tmrCasovacTimer();
    EXPECT_EQ(controls.clock, "14.05.10");
    controls.mode = itemIndexOf(Mode::ClockTime);
    scheduler.rgZpusobVypnutiClick(); // reads "14.05.10" back
    // One second less than the panel's 14.05.10, which proves that the dotted text was understood.
    EXPECT_EQ(TimeOfDayMs(controls.pickerTime()), TimeOfDayMs(at(14, 5, 9)));
    controls.mode = itemIndexOf(Mode::Countdown);
    scheduler.rgZpusobVypnutiClick();
    controls.setPickerTime(at(0, 10, 0));
    scheduler.btnStartClick();
    EXPECT_EQ(controls.substituteCaption, "0.10.00");
}

TEST_F(SchedulerTest, TheStateAndWhatCancellingItWouldSay) {
    const auto expect = [&](const char* name, bool armedNow, const char* text,
                            const char* cancelled) {
        const ScheduleState now = scheduler.state();
        EXPECT_EQ(now.armed, armedNow) << name;
        EXPECT_EQ(now.text, text) << name;
        // Asking for this text cancels nothing: the countdown is still armed afterwards, since the
        // next press of the button pauses it.
        EXPECT_EQ(scheduler.cancelState().text, cancelled) << name;
    };
    expect("nothing set", false, "Vypnutí není naplánováno.",
           "Nebylo co zrušit: vypnutí není naplánováno.");
    // With nothing set there is no moment to count to, and the answer is plain zero.
    EXPECT_EQ(scheduler.secondsLeft(), 0);
    type(at(1, 30, 0)); // at 14:05:09
    scheduler.btnStartClick();
    EXPECT_EQ(scheduler.secondsLeft(), 5400);
    // The end is the clock plus the time left: 14:05:09 and 1:30:00 give 15:35:09.
    expect("a countdown", true, "Vypnutí v 15:35:09 (odpočet, zbývá 1:30:00).",
           "Vypnutí v 15:35:09 je zrušeno.");
    scheduler.btnStartClick();
    // A paused countdown has no moment of its own, as that would move on with the clock, so the
    // text names just the time left.
    expect("paused", false, "Odpočet je pozastaven, zbývá 1:30:00.",
           "Pozastavené vypnutí je zrušeno.");
    scheduler.btnResetClick();
    expect("reset", false, "Vypnutí není naplánováno.",
           "Nebylo co zrušit: vypnutí není naplánováno.");
    selectMode(itemIndexOf(Mode::ClockTime));
    type(at(23, 30, 0));
    scheduler.btnStartClick();
    // From 14:05:09 to 23:30:00 is 9:24:51. Seconds are left out where they are zero, and Czech
    // says "ve" before 23 but "v" before 15.
    expect("a clock time", true, "Vypnutí ve 23:30 (v nastavený čas, zbývá 9:24:51).",
           "Vypnutí ve 23:30 je zrušeno.");
    EXPECT_EQ(scheduler.secondsLeft(), 9 * 3600 + 24 * 60 + 51);
    scheduler.btnStartClick();
    // A paused clock time keeps its moment, so here the text names that and no time left.
    expect("a clock time paused", false, "Vypnutí ve 23:30 je pozastaveno.",
           "Pozastavené vypnutí je zrušeno.");
    selectMode(itemIndexOf(Mode::Countdown)); // another mode ends it
    expect("mode switched", false, "Vypnutí není naplánováno.",
           "Nebylo co zrušit: vypnutí není naplánováno.");
}
