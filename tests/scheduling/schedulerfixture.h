#pragma once

// What the scheduler's tests share: its controls as plain fields, the
// ports' fakes beyond tests/common/fakes.h, and the fixture with a
// scheduler on them.

#include "scheduling/errors.h"
#include "scheduling/scheduler.h"
#include "scheduling/timestore.h"

#include "tests/common/fakes.h"
#include "tests/common/testkit.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace schedulertest {

using namespace scheduling;
using testkit::at;
using testkit::FakeClock;
using testkit::FakeMessageBox;
using testkit::FakePowerOff;

// The window's controls as plain fields, initialised as the design has them.
struct FakeControls : SchedulerControls {
    TimeStore store;
    bool pickerEnabled = true;
    bool pickerVisible = true;
    std::string substituteCaption = "0:00:00";
    bool substituteVisible = false;
    std::string clock = "0:00:00";
    int clockWrites = 0;
    std::string start = "&Start";
    int mode = itemIndexOf(Mode::Countdown);
    bool countdownTimer = false;
    bool clockTimeTimer = false;
    bool noTimersLeft = false;

    FakeControls() {
        store.attachControl([](TDateTime) { return true; });
    }

    TDateTime pickerTime() const override { return store.read(); }
    void setPickerTime(TDateTime v) override { store.write(v); }
    void setPickerEnabled(bool e) override { pickerEnabled = e; }
    void setPickerVisible(bool v) override { pickerVisible = v; }
    void setSubstituteCaption(const std::string& c) override { substituteCaption = c; }
    void setSubstituteVisible(bool v) override { substituteVisible = v; }
    std::string clockCaption() const override { return clock; }
    void setClockCaption(const std::string& c) override {
        clock = c;
        ++clockWrites;
    }
    void setStartCaption(const std::string& c) override { start = c; }
    int modeIndex() const override { return mode; }
    bool timerEnabled(Mode t) const override {
        return t == Mode::Countdown ? countdownTimer : clockTimeTimer;
    }
    void setTimerEnabled(Mode t, bool e) override {
        if (e && noTimersLeft) {
            throw EOutOfResources(kNotEnoughTimers);
        }
        (t == Mode::Countdown ? countdownTimer : clockTimeTimer) = e;
    }
    std::string setTime() const { return LongTimeText(store.read(), TimeSettings::builtFor()); }
};

// A system that answers only when the test says so, as logind may take
// seconds; the program goes on meanwhile.
struct SlowPowerOff : PowerOff {
    int requests = 0;
    std::vector<Done> waiting;
    PowerOffOutcome request() override {
        ADD_FAILURE() << "the scheduler waited for the answer";
        return PowerOffOutcome::accept();
    }
    void requestAsync(Done done) override {
        ++requests;
        waiting.push_back(std::move(done));
    }
    void answer(const PowerOffOutcome& outcome) {
        auto done = std::move(waiting.front());
        waiting.erase(waiting.begin());
        done(outcome);
    }
};

struct FakeWarning : Warning {
    int shown = 0;
    bool on = true; // off: as --no-warning has it
    bool warnsAtAll() const override { return on; }
    std::vector<std::string> obstacles;
    void oneMinuteLeft() override { ++shown; }
    void obstacleChanged(const std::string& text) override { obstacles.push_back(text); }
};

// A system whose checks answer only when the test says so.
struct CheckedPowerOff : FakePowerOff {
    std::vector<Checked> checks;
    void checkAsync(Checked done) override { checks.push_back(std::move(done)); }
    void answer(std::size_t check, PowerOffObstacle obstacle) {
        PowerOffReadiness readiness;
        readiness.obstacle = obstacle;
        checks.at(check)(readiness);
    }
};

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override { scheduler.FormCreate(); }

    // The user typing a time into the picker.
    void type(TDateTime t) { controls.setPickerTime(TimeStore::kDesignDate + t); }
    void clockAt(int h, int m, int s, int ms = 0) {
        clock.now = at(h, m, s, ms);
        scheduler.tmrCasovacTimer();
    }
    void selectMode(int mode) {
        if (controls.mode != mode) {
            controls.mode = mode;
            scheduler.rgZpusobVypnutiClick();
        }
    }
    void expectFresh() {
        EXPECT_EQ(controls.setTime(), "0:00:00");
        EXPECT_TRUE(controls.pickerEnabled);
        EXPECT_TRUE(controls.pickerVisible);
        EXPECT_FALSE(controls.substituteVisible);
        EXPECT_EQ(controls.start, "&Start");
        EXPECT_FALSE(scheduler.armed());
    }

    FakeControls controls;
    FakeClock clock;
    FakePowerOff power;
    FakeMessageBox box;
    Scheduler scheduler{controls, clock, power, box, TimeSettings::builtFor()};
};

// What was asked of the hold on idle sleep, in order.
struct FakeSleepHold : SleepHold {
    std::vector<std::string> calls;
    void hold(const std::string& why) override { calls.push_back("hold " + why); }
    void release() override { calls.emplace_back("release"); }
    std::vector<std::string> take() { return std::exchange(calls, {}); }
};

// What a power-off would meet is asked when a schedule is armed and again at
// the warning; a refusal to come is told at once, an answer for an arming
// that ended is moot.
class PowerOffCheckTest : public SchedulerTest {
protected:
    void SetUp() override {
        checked.FormCreate();
        checked.setWarning(&warning);
    }
    // Nothing armed, asked or told: for the next case of a table.
    void startOver() {
        checked.btnResetClick();
        checking.checks.clear();
        box.shown.clear();
        warning.obstacles.clear();
    }
    CheckedPowerOff checking;
    FakeWarning warning;
    Scheduler checked{controls, clock, checking, box, TimeSettings::builtFor()};
};

} // namespace schedulertest
