#include "tests/scheduling/schedulerfixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

// The last minute before the moment, whatever the machine and a later start
// do in it: a warning's second gone by unseen, a moment held for a
// replacement, the moment a later start is told, a power-off under way.

using namespace schedulertest;
using testkit::at;

namespace {

// A machine's three clocks, moved by the test: the wall clock (local
// milliseconds on a line that does not wrap), the awake time, which stops
// through a suspend, and the time spent suspended.
struct MachineClock : Clock {
    std::int64_t wallMs = 0;
    std::int64_t awake = 0;
    std::int64_t suspended = 0;
    TDateTime timeOfDay() override {
        const std::int64_t ms = wallMs % 86'400'000;
        return at(static_cast<int>(ms / 3'600'000), static_cast<int>(ms / 60'000 % 60),
                  static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
    }
    std::optional<std::int64_t> localSeconds() override { return wallMs / 1000; }
    std::int64_t suspendedMs() override { return suspended; }
    std::int64_t awakeMs() override { return awake; }
    void set(int h, int m, int s, int ms = 0) {
        wallMs = 1'800'000'000'000 - 1'800'000'000'000 % 86'400'000 + h * 3'600'000LL +
                 m * 60'000LL + s * 1000LL + ms;
    }
    int second() const { return static_cast<int>(wallMs / 1000 % 86'400); }
    void run(std::int64_t ms) {
        wallMs += ms;
        awake += ms;
    }
    void sleep(std::int64_t ms) {
        wallMs += ms;
        suspended += ms;
    }
};

constexpr int secondOf(int h, int m, int s) {
    return h * 3600 + m * 60 + s;
}

class LastMinuteTest : public SchedulerTest {
protected:
    void SetUp() override {
        machine.set(23, 28, 30);
        timed.FormCreate();
        timed.setWarning(&warning);
        timed.setSleepHold(&sleep);
    }
    void TearDown() override { timed.setSleepHold(nullptr); }
    void armClockTime(TDateTime target) {
        controls.mode = itemIndexOf(Mode::ClockTime);
        timed.rgZpusobVypnutiClick();
        type(target);
        timed.btnStartClick();
    }
    // One second of a running machine: the clock timer, then the checks.
    void second() {
        machine.run(1000);
        timed.tmrCasovacTimer();
        if (controls.clockTimeTimer) {
            timed.tmrCasovac3Timer();
        }
        if (controls.countdownTimer) {
            timed.tmrCasovac2Timer();
        }
        record();
    }
    void record() {
        if (warning.shown != shown) {
            shown = warning.shown;
            warnedAt.push_back(machine.second());
        }
        if (requests.requests != asked) {
            asked = requests.requests;
            requestedAt.push_back(machine.second());
        }
    }
    MachineClock machine;
    FakePowerOff requests;
    FakeWarning warning;
    FakeSleepHold sleep;
    Scheduler timed{controls, machine, requests, box, TimeSettings::builtFor()};
    int shown = 0;
    int asked = 0;
    std::vector<int> warnedAt;
    std::vector<int> requestedAt;
};

} // namespace

// A warning's second that the machine slept over, or the clock stepped
// over, warns on the first check after it, and the power-off comes a whole
// minute after the warning; one that slept over the moment itself waits for
// the moment's next coming, warning and all.
TEST_F(LastMinuteTest, AWarningSecondGoneByUnseenWarnsAtOnceAndLeavesTheWholeMinute) {
    enum class Way { Sleep, Step, Stall };
    struct Case {
        const char* name;
        Way way;
        int gapMs; // from 23:28:50.000, with no tick in it
        std::vector<int> warnedAt;
        std::vector<int> requestedAt;
        const char* moment; // as the panel and a later start say it
    };
    const std::vector<Case> cases = {
        {"slept over the warning second",
         Way::Sleep,
         40'000,
         {secondOf(23, 29, 30)},
         {secondOf(23, 30, 30)},
         "23:30:30"},
        {"the clock stepped over it",
         Way::Step,
         40'000,
         {secondOf(23, 29, 30)},
         {secondOf(23, 30, 30)},
         "23:30:30"},
        {"a stalled program, a second over it",
         Way::Stall,
         11'000,
         {secondOf(23, 29, 1)},
         {secondOf(23, 30, 1)},
         "23:30:01"},
        {"woke before it", Way::Sleep, 5000, {secondOf(23, 29, 0)}, {secondOf(23, 30, 0)}, "23:30"},
        {"slept over the moment", Way::Sleep, 100'000, {}, {}, "23:30"},
        // Where no warning is shown, none is waited for.
        {"warnings off, slept over it",
         Way::Sleep,
         40'000,
         {secondOf(23, 29, 30)},
         {secondOf(23, 30, 0)},
         "23:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        warning.on = std::string(c.name).rfind("warnings off", 0) != 0;
        timed.btnResetClick();
        warnedAt.clear();
        requestedAt.clear();
        machine.set(23, 28, 30);
        timed.tmrCasovacTimer();
        armClockTime(at(23, 30, 0));
        while (machine.second() < secondOf(23, 28, 50)) {
            second();
        }
        switch (c.way) {
        case Way::Sleep:
            machine.sleep(c.gapMs);
            break;
        case Way::Step:
            machine.wallMs += c.gapMs;
            break;
        case Way::Stall:
            machine.run(c.gapMs);
            break;
        }
        timed.tmrCasovacTimer();
        timed.tmrCasovac3Timer();
        record();
        if (!c.warnedAt.empty()) {
            // The moment it moved to, wherever it is said.
            const std::string moment = c.moment;
            EXPECT_EQ(controls.substituteCaption, moment.size() == 5 ? moment + ":00" : moment);
            EXPECT_EQ(timed.state().text.rfind("Vypnutí ve " + moment + " (", 0), 0U)
                << timed.state().text;
            EXPECT_EQ(sleep.calls.back(), "hold Čeká na vypnutí počítače ve " + moment);
        }
        while (machine.second() < secondOf(23, 32, 0)) {
            second();
        }
        EXPECT_EQ(warnedAt, c.warnedAt);
        EXPECT_EQ(requestedAt, c.requestedAt);
    }
}

// A later start told that its schedule replaces the one in force: until it
// confirms, the old moment does not fire; never confirmed, the old schedule
// goes on, and a moment that went by meanwhile gets its minute's warning
// first; confirmed, the new schedule is all there is; reset by the user
// meanwhile, nothing comes back.
TEST_F(LastMinuteTest, AMomentHeldForAReplacementNeverFiresAndIsWarnedOfIfNotReplaced) {
    enum class Then { NotReplaced, Replaced, Reset };
    for (const Mode mode : {Mode::Countdown, Mode::ClockTime}) {
        for (const Then then : {Then::NotReplaced, Then::Replaced, Then::Reset}) {
            const bool replaced = then == Then::Replaced;
            SCOPED_TRACE(std::string(mode == Mode::Countdown ? "countdown" : "clock time") +
                         (replaced              ? ", replaced"
                          : then == Then::Reset ? ", reset"
                                                : ", not replaced"));
            timed.btnResetClick();
            warnedAt.clear();
            requestedAt.clear();
            machine.set(23, 29, 57);
            timed.tmrCasovacTimer();
            if (mode == Mode::Countdown) {
                controls.mode = itemIndexOf(Mode::Countdown);
                timed.rgZpusobVypnutiClick();
                type(at(0, 0, 3));
                timed.btnStartClick();
            } else {
                armClockTime(at(23, 30, 0));
            }
            timed.holdTheMoment();
            for (int i = 0; i < 5; ++i) {
                second(); // 23:30:00 comes and goes
            }
            EXPECT_EQ(requestedAt, std::vector<int>{});
            EXPECT_TRUE(timed.armed());
            if (replaced) {
                // As a later start's --in 1:00:00 does.
                controls.mode = itemIndexOf(Mode::Countdown);
                timed.rgZpusobVypnutiClick();
                type(at(1, 0, 0));
                timed.btnStartClick();
            }
            if (then == Then::Reset) {
                timed.btnResetClick(); // at the moment, in the window
            }
            timed.letTheMomentGo();
            for (int i = 0; i < 70; ++i) {
                second();
            }
            if (replaced) {
                EXPECT_EQ(warnedAt, std::vector<int>{});
                EXPECT_EQ(requestedAt, std::vector<int>{});
                EXPECT_EQ(controls.setTime(), "0:58:50");
            } else if (then == Then::Reset) {
                EXPECT_EQ(warnedAt, std::vector<int>{});
                EXPECT_EQ(requestedAt, std::vector<int>{});
                EXPECT_FALSE(timed.armed());
            } else {
                EXPECT_EQ(warnedAt, std::vector<int>{secondOf(23, 30, 3)});
                EXPECT_EQ(requestedAt, std::vector<int>{secondOf(23, 31, 3)});
            }
        }
    }
}

// Two later starts at once: the moment is held until both have settled.
TEST_F(LastMinuteTest, EveryHoldIsLetGoBeforeTheMomentIsFree) {
    timed.tmrCasovacTimer();
    type(at(0, 0, 2));
    timed.btnStartClick();
    timed.holdTheMoment();
    timed.holdTheMoment();
    second();
    second();
    timed.letTheMomentGo();
    second();
    EXPECT_EQ(requests.requests, 0);
    EXPECT_EQ(controls.setTime(), "0:00:00");
    timed.letTheMomentGo();
    timed.letTheMomentGo(); // one too many changes nothing
    EXPECT_EQ(controls.setTime(), "0:01:01");
    for (int i = 0; i < 61; ++i) {
        second();
    }
    EXPECT_EQ(requestedAt.size(), 1U);
    EXPECT_EQ(warnedAt.size(), 1U);
}

// The moment a later start is told of a countdown is the countdown's own
// instant: the same whenever in the second it asks, and whichever tick came
// last, though the countdown's ticks and the clock's seconds are out of phase.
TEST_F(LastMinuteTest, ACountdownsMomentIsTheSameFromCallToCall) {
    machine.set(21, 1, 10, 300); // armed 300 ms into a second of the clock
    timed.tmrCasovacTimer();
    type(at(0, 10, 0));
    timed.btnStartClick();
    std::set<std::string> said;
    for (int tick = 0; tick < 5; ++tick) {
        for (const int ms : {100, 250, 400, 650, 999}) {
            machine.run(ms);
            said.insert(timed.state().text.substr(0, 20));
            machine.run(-ms);
        }
        machine.run(1000);
        timed.tmrCasovac2Timer();
    }
    EXPECT_EQ(said, std::set<std::string>{"Vypnutí ve 21:11:10"});
    // Slept for a while: the countdown stood still, so its moment is later.
    machine.sleep(30'000);
    EXPECT_EQ(timed.state().text.substr(0, 20), "Vypnutí ve 21:11:40");
}

// Once the system has the request, nothing can call it back: a later start
// is told so, not that it was cancelled.
TEST_F(SchedulerTest, APowerOffUnderWayIsSaidAndNotCancelled) {
    SlowPowerOff slow;
    Scheduler s{controls, clock, slow, box, TimeSettings::builtFor()};
    s.FormCreate();
    type(at(0, 0, 1));
    s.btnStartClick();
    s.tmrCasovac2Timer();
    ASSERT_EQ(slow.requests, 1);
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "accepted" : "asked");
        EXPECT_EQ(s.state().text, "Počítač se už vypíná.");
        EXPECT_TRUE(s.state().armed);
        const ScheduleState cancelled = s.cancelState();
        EXPECT_EQ(cancelled.text, "Vypnutí už nelze zrušit: počítač se už vypíná.");
        EXPECT_FALSE(cancelled.armed || cancelled.paused);
        if (!answered) {
            slow.answer(PowerOffOutcome::accept());
        }
    }
    s.btnResetClick();
    EXPECT_EQ(s.state().text, "Vypnutí není naplánováno.");
}
