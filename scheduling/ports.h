#pragma once

// What the scheduler needs from outside: the wall clock, the power-off request
// and the simple message box. Tests hand in fakes; the program hands in the
// platform's adapters and the window's message box.

#include "scheduling/datetime.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace scheduling {

// Milliseconds of the standard steady clock: the awake time where a system
// offers nothing better.
inline std::int64_t steadyClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class Clock {
public:
    virtual ~Clock() = default;
    // The local wall-clock time of day with milliseconds; date part 0.
    virtual TDateTime timeOfDay() = 0;
    // The local wall-clock time in seconds on a line that does not wrap at
    // midnight (seconds since 1970 plus the zone's offset), read with the
    // last timeOfDay(); it tells a clock that went back from one that went
    // nearly a day on. Nothing where the system cannot tell.
    virtual std::optional<std::int64_t> localSeconds() { return std::nullopt; }
    // How long the machine has been suspended since it started, read with
    // the last timeOfDay(): a target the clock passed while it slept is not
    // fired on waking.
    virtual std::int64_t suspendedMs() { return 0; }
    // Milliseconds on a clock that is never set and stops while the machine
    // is suspended: what a countdown counts, so that a stalled program
    // catches up and a suspended machine does not.
    virtual std::int64_t awakeMs() { return steadyClockMs(); }
};

struct PowerOffOutcome {
    bool accepted = false;
    // What went wrong, shown after "Shutdown failed with "; empty when accepted.
    std::string failure;

    static PowerOffOutcome accept() { return {true, {}}; }
    static PowerOffOutcome fail(std::string why) { return {false, std::move(why)}; }
};

// Asks the operating system for an immediate, forced power-off.
class PowerOff {
public:
    using Done = std::function<void(const PowerOffOutcome&)>;
    virtual ~PowerOff() = default;
    // Waits for the system's answer.
    virtual PowerOffOutcome request() = 0;
    // Does not wait: `done` gets the outcome at once or later, on the same
    // thread, and never once the adapter is gone. An adapter whose system may
    // be slow to answer overrides it, so the window is not frozen meanwhile.
    virtual void requestAsync(Done done) { done(request()); }
};

// Tells whoever may be at the machine that the power-off is a minute away.
// Showing nothing where it cannot is no error.
class Warning {
public:
    virtual ~Warning() = default;
    virtual void oneMinuteLeft() = 0;
};

// Modal box with one OK button; returns when the user dismisses it. Timers
// keep ticking meanwhile, so handlers may run again before it returns.
class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual void show(const std::string& text) = 0;
};

} // namespace scheduling
