#pragma once

// What the scheduler needs from outside: the wall clock, the power-off request
// and the simple message box. Tests hand in fakes; the program hands in the
// platform's adapters and the window's message box.

#include "datetime.h"

#include <functional>
#include <string>

namespace scheduling {

class Clock {
public:
    virtual ~Clock() = default;
    // The local wall-clock time of day with milliseconds; date part 0.
    virtual TDateTime timeOfDay() = 0;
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

// Modal box with one OK button; returns when the user dismisses it. Timers
// keep ticking meanwhile, so handlers may run again before it returns.
class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual void show(const std::string& text) = 0;
};

} // namespace scheduling
