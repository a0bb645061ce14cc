#pragma once

// What the scheduler needs from outside, five ports: the wall clock, the
// power-off request (and the check of what it would meet), the warning a
// minute before, the hold on idle sleep while armed, and the simple message
// box. Tests hand in fakes; the program
// hands in the platform's adapters and the window, which shows the warning
// and the message box.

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
    // The local time of day (date part 0) that the wall clock will show
    // `seconds` of real time after the last timeOfDay(), as the time zone
    // has it then: an hour skipped in spring or repeated in autumn counts.
    // Where the system cannot tell, the time of day that many seconds on.
    virtual TDateTime timeOfDayAfter(std::int64_t seconds);
};

// What stands, or stood, in the way of a power-off, as far as the system
// tells; the core says it to the user in words of its own.
enum class PowerOffObstacle {
    None,           // nothing: it would go through
    Unknown,        // the system could not tell (no answer in time, an error it gives no cause for)
    NeedsPassword,  // an administrator's password would be asked for, and nobody may be there
    NotPermitted,   // this user may not power the machine off
    NotSupported,   // this system cannot power off
    Inhibited,      // a program blocks it now: `blocker` and `blockerWhy`
    ServiceMissing, // the service that powers the machine off is not there
};

// What a power-off asked for now would meet.
struct PowerOffReadiness {
    PowerOffObstacle obstacle = PowerOffObstacle::Unknown;
    // The program that blocks it, and the reason it gives, as the system
    // reports them.
    std::string blocker;
    std::string blockerWhy;
};

struct PowerOffOutcome {
    bool accepted = false;
    // What went wrong, in the system's own terms (an error's name and text,
    // a code); empty when accepted.
    std::string failure;
    // What that means, where the system's answer says.
    PowerOffObstacle cause = PowerOffObstacle::Unknown;

    static PowerOffOutcome accept() { return {true, {}, PowerOffObstacle::None}; }
    static PowerOffOutcome fail(std::string why,
                                PowerOffObstacle cause = PowerOffObstacle::Unknown) {
        return {false, std::move(why), cause};
    }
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

    using Checked = std::function<void(const PowerOffReadiness&)>;
    // What a request made now would meet, found out without making it.
    // Where the system cannot say beforehand, Unknown.
    virtual PowerOffReadiness check() { return {}; }
    // Does not wait, as requestAsync(); `done` never runs once the adapter is gone.
    virtual void checkAsync(Checked done) { done(check()); }
};

// Tells whoever may be at the machine that the power-off is a minute away.
// Showing nothing where it cannot is no error.
class Warning {
public:
    virtual ~Warning() = default;
    virtual void oneMinuteLeft() = 0;
    // Whether a warning reaches the user at all (the command line may have
    // turned it off): a moment is moved for a late warning only where one
    // is shown.
    virtual bool warnsAtAll() const { return true; }
    // While armed: why the power-off would be refused, in the user's words,
    // for whatever shows the armed state (the tray's hint); empty once it
    // would go through or nothing is armed.
    virtual void obstacleChanged(const std::string& /*text*/) {}
};

// Keeps the machine from falling asleep on its own (idle sleep) while a
// power-off is armed, so that it is awake at the moment; a sleep the user
// asks for still happens, and the screen may still blank and lock.
class SleepHold {
public:
    virtual ~SleepHold() = default;
    // Held, for the reason `why` in the user's words; held with other words,
    // the new hold replaces the old one.
    virtual void hold(const std::string& why) = 0;
    virtual void release() = 0;
};

// Modal box with one OK button; returns when the user dismisses it. Timers
// keep ticking meanwhile, so handlers may run again before it returns.
class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual void show(const std::string& text) = 0;
    // Closes a box that shows `text`, if one is open: its show() returns.
    virtual void withdraw(const std::string& /*text*/) {}
};

} // namespace scheduling
