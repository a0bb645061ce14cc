/*
 * Checks that postponing moves an armed schedule ten minutes later and arms it again, so that the
 * warning and the power-off both come at the new moment. The first tests drive the shared fixture
 * tick by tick in both modes, also across midnight. The later ones use a clock whose zone shifts
 * during the night, with a helper that arms a clock time and postpones it at once. There the new
 * moment has to lie ten minutes of real time later, whatever the clock shows by then.
 */
#include "tests/scheduling/schedulerfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// The fixture's names: the scheduling layer's, the fakes, testkit::at.
using namespace schedulertest;

TEST_F(SchedulerTest, PostponingMovesTheMomentTenMinutesLater) {
    struct Case {
        const char* name;
        int mode;
        TDateTime set;
        bool paused;
        std::string after; // the picker's time afterwards
    };
    // A clock time wraps at midnight: 23:55:30 becomes 0:05:30. A countdown cannot wrap, since
    // 23:55:00 would turn into a few minutes, so it stops at 23:59:59. A paused countdown is not
    // armed and keeps its 0:00:50.
    const std::vector<Case> cases = {
        {"a countdown", itemIndexOf(Mode::Countdown), at(0, 0, 50), false, "0:10:50"},
        {"a clock time", itemIndexOf(Mode::ClockTime), at(14, 6, 0), false, "14:16:00"},
        {"a clock time across midnight", itemIndexOf(Mode::ClockTime), at(23, 55, 30), false,
         "0:05:30"},
        {"a countdown kept under a day", itemIndexOf(Mode::Countdown), at(23, 55, 0), false,
         "23:59:59"},
        {"a paused countdown", itemIndexOf(Mode::Countdown), at(0, 0, 50), true, "0:00:50"},
    };
    for (const auto& c : cases) {
        selectMode(c.mode);
        scheduler.btnResetClick();
        type(c.set);
        scheduler.btnStartClick();
        if (c.paused) {
            // A second press of the start button pauses the countdown.
            scheduler.btnStartClick();
        }
        // Read just before postponing, because the presses above may have changed it too.
        // Postponing an armed schedule has to count as exactly one new arming.
        const std::uint64_t arming = scheduler.arming();
        scheduler.postpone();
        EXPECT_EQ(controls.setTime(), c.after) << c.name;
        EXPECT_EQ(scheduler.armed(), !c.paused) << c.name;
        EXPECT_EQ(scheduler.arming(), arming + (c.paused ? 0 : 1)) << c.name;
        if (!c.paused) {
            EXPECT_EQ(controls.substituteCaption, c.after) << c.name;
        }
    }
    EXPECT_EQ(power.requests, 0);
}

TEST_F(SchedulerTest, APostponedCountdownWarnsAgainAndPowersOffTenMinutesLater) {
    FakeWarning warning;
    scheduler.setWarning(&warning);
    type(at(0, 1, 1));
    scheduler.btnStartClick();
    scheduler.tmrCasovac2Timer(); // 0:01:00: warned
    ASSERT_EQ(warning.shown, 1);
    scheduler.postpone(); // 0:11:00
    int ticks = 0;
    // The bound ends the loop if the request fails to come; the expected run is 660 ticks.
    while (power.requests == 0 && ticks < 2000) {
        scheduler.tmrCasovac2Timer();
        ++ticks;
        // After 600 of the 660 ticks one minute is left again, and the second warning must already
        // be there on that tick.
        if (controls.setTime() == "0:01:00") {
            EXPECT_EQ(warning.shown, 2);
        }
    }
    EXPECT_EQ(ticks, 11 * 60);
    EXPECT_EQ(warning.shown, 2);
    EXPECT_EQ(power.requests, 1);
}

TEST_F(SchedulerTest, APostponedClockTimeFiresAtTheNewMomentAcrossMidnight) {
    FakeWarning warning;
    scheduler.setWarning(&warning);
    selectMode(itemIndexOf(Mode::ClockTime));
    type(at(23, 58, 0));
    clockAt(23, 56, 59);
    scheduler.btnStartClick();
    clockAt(23, 57, 0); // the warning
    scheduler.tmrCasovac3Timer();
    ASSERT_EQ(warning.shown, 1);
    scheduler.postpone(); // 0:08:00
    std::vector<std::string> firedAt;
    // One check a second from 23:57:01 to 0:09:59. The counter runs past 86,400 and is folded back
    // for the clock, so the loop crosses midnight without a special case.
    for (int second = 23 * 3600 + 57 * 60 + 1; second < 86'400 + 10 * 60; ++second) {
        const int s = second % 86'400;
        clockAt(s / 3600, s / 60 % 60, s % 60);
        // Comparing the count around the check tells which tick made the request. The panel text
        // is then noted, and a second request would add a second entry.
        const int before = power.requests;
        scheduler.tmrCasovac3Timer();
        if (power.requests != before) {
            firedAt.push_back(controls.clock);
        }
    }
    EXPECT_EQ(firedAt, std::vector<std::string>{"0:08:00"});
    EXPECT_EQ(warning.shown, 2);
}

namespace {

// A clock whose zone moves by `shift` seconds at `changeAt` (a second of the
// day): +3600 when spring skips an hour, -3600 when autumn repeats one.
struct ChangingZoneClock : FakeClock {
    std::int64_t changeAt = 2 * 3600;
    std::int64_t shift = 3600;
    // Adds real seconds to the time of day and applies the shift if the way leads over the change.
    // With a change of -3600 at 3:00, 660 seconds after 2:58:30 is first 3:09:30 and then 2:09:30.
    TDateTime timeOfDayAfter(std::int64_t seconds) override {
        const std::int64_t from = TimeOfDayMs(now) / 1000;
        std::int64_t to = from + seconds;
        if (from < changeAt && to >= changeAt) {
            to += shift;
        }
        // Adding a day before the second remainder keeps the result in 0 to 86,399 even if the sum
        // were negative; the casts below need that.
        to = ((to % 86'400) + 86'400) % 86'400;
        return EncodeTime(static_cast<std::uint16_t>(to / 3600),
                          static_cast<std::uint16_t>(to / 60 % 60),
                          static_cast<std::uint16_t>(to % 60), 0);
    }
};

// A clock time armed on such a night, and postponed at its warning.
struct PostponedOnAChangingNight {
    PostponedOnAChangingNight(std::int64_t changeAt, std::int64_t shift, TDateTime target,
                              TDateTime warnedAt) {
        clock.changeAt = changeAt;
        clock.shift = shift;
        scheduler.FormCreate();
        controls.mode = itemIndexOf(Mode::ClockTime);
        scheduler.rgZpusobVypnutiClick();
        // Set after the mode click, because choosing the clock-time mode loads the picker itself
        // and would overwrite the target.
        controls.setPickerTime(TimeStore::kDesignDate + target);
        clock.now = warnedAt;
        // Brings the clock panel up to the warning's second before arming.
        scheduler.tmrCasovacTimer();
        scheduler.btnStartClick();
        scheduler.postpone();
    }
    // The scheduler is built from the four fakes, so it stands last: they exist before it and
    // outlive it. The structured binding in the last test also depends on this order.
    FakeControls controls;
    ChangingZoneClock clock;
    FakePowerOff power;
    FakeMessageBox box;
    Scheduler scheduler{controls, clock, power, box, TimeSettings::builtFor()};
};

} // namespace

TEST(PostponeAcrossAClockChange, MovesTheMomentTenMinutesOfRealTime) {
    const struct {
        const char* name;
        std::int64_t changeAt, shift;
        TDateTime target, warnedAt;
        const char* later;
    } cases[] = {
        // Spring: 2:00 is 3:00; ten minutes after 1:59:30 is 3:09:30.
        {"spring", 2 * 3600, 3600, at(1, 59, 30), at(1, 58, 30), "3:09:30"},
        // Autumn: 3:00 is 2:00 again; ten minutes after 2:59:30 is the second 2:09:30.
        {"autumn", 3 * 3600, -3600, at(2, 59, 30), at(2, 58, 30), "2:09:30"},
        // No change that night, across midnight as before.
        {"midnight", 2 * 3600, 3600, at(23, 58, 0), at(23, 57, 0), "0:08:00"},
    };
    for (const auto& c : cases) {
        PostponedOnAChangingNight night(c.changeAt, c.shift, c.target, c.warnedAt);
        EXPECT_EQ(night.controls.setTime(), c.later) << c.name;
        EXPECT_EQ(night.controls.substituteCaption, c.later) << c.name;
        // The date part of the picker must stay the design date, also where the moment passes
        // midnight: only the time of day may change.
        EXPECT_EQ(std::floor(night.controls.store.read()), std::floor(TimeStore::kDesignDate))
            << c.name;
    }
}

TEST(PostponeAcrossAClockChange, ASpringPostponementFiresAtItsMomentNotAtTheSkippedHour) {
    PostponedOnAChangingNight night(2 * 3600, 3600, at(1, 59, 30), at(1, 58, 30)); // 3:09:30
    auto& [controls, clock, power, box, scheduler] = night;
    // The clock as it runs that night: 1:59:59, then 3:00:00.
    std::vector<std::string> firedAt;
    // Starts one second after the postponement and runs to 3:59:59. A moment reckoned without the
    // shift would be 2:09:30, which this clock does not show that night.
    for (int second = 1 * 3600 + 58 * 60 + 31; second < 4 * 3600; ++second) {
        if (second >= 2 * 3600 && second < 3 * 3600) {
            continue; // the skipped hour
        }
        clock.now = at(second / 3600, second / 60 % 60, second % 60);
        scheduler.tmrCasovacTimer();
        const int before = power.requests;
        scheduler.tmrCasovac3Timer();
        if (power.requests != before) {
            firedAt.push_back(controls.clock);
        }
    }
    EXPECT_EQ(firedAt, std::vector<std::string>{"3:09:30"});
}
