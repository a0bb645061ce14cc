#pragma once

// The behaviour of the main window's handlers. The schedule's state lives in
// the window's controls, reached through SchedulerControls; the scheduler
// keeps only what they cannot hold: the seconds the clock panel showed last,
// whether the warning is still to come, the power-off request awaiting its
// answer, and what the last check of the power-off found.

#include "scheduling/datetime.h"
#include "scheduling/mode.h"
#include "scheduling/obstacles.h"
#include "scheduling/ports.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace scheduling {

inline constexpr const char* kCaptionStart = "&Start";
inline constexpr const char* kCaptionPause = "&Pauza";
inline constexpr const char* kCaptionContinue = "P&okračovat";
inline constexpr const char* kZeroCaption = "0:00:00";
inline constexpr const char* kSetTimePrompt = "Nastavte čas vypnutí!";
// The warning comes when this much is left, once for each arming with more.
inline constexpr std::int64_t kWarningSeconds = 60;
// How much later the warning's "postpone" moves the moment.
inline constexpr std::int64_t kPostponeSeconds = 600;
// A power-off refused for another program's inhibitor is looked at again
// this often, until the inhibitor is gone.
inline constexpr std::int64_t kWaitCheckSeconds = 30;

// The controls the handlers read and write; the main window implements it
// with its widgets.
class SchedulerControls {
public:
    virtual ~SchedulerControls() = default;

    // dtpVyberCas: its Time goes through the picker's time store.
    virtual TDateTime pickerTime() const = 0;
    virtual void setPickerTime(TDateTime value) = 0;
    virtual void setPickerEnabled(bool enabled) = 0;
    virtual void setPickerVisible(bool visible) = 0;

    // pnlNahradniCas
    virtual void setSubstituteCaption(const std::string& caption) = 0;
    virtual void setSubstituteVisible(bool visible) = 0;

    // pnlAktualniCas
    virtual std::string clockCaption() const = 0;
    virtual void setClockCaption(const std::string& caption) = 0;

    // btnStart
    virtual void setStartCaption(const std::string& caption) = 0;

    // rgZpusobVypnuti's ItemIndex
    virtual int modeIndex() const = 0;

    // tmrCasovac2 and tmrCasovac3; enabling throws EOutOfResources when no
    // timer can be had.
    virtual bool timerEnabled(Mode mode) const = 0;
    virtual void setTimerEnabled(Mode mode, bool enabled) = 0;
};

// Two clock-time checks: the seconds of the day the clock panel showed, how
// far the local wall clock moved between them where it is known, and how long
// the machine was suspended meanwhile.
struct ClockStep {
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::optional<std::int64_t> advance;
    std::int64_t suspendedMs = 0;
};

// Whether a clock-time target falls due at the second check: the clock shows
// it, or passed it going forward while the machine ran, however far (a late
// tick, a clock stepped on, the spring's missing hour, a stalled program)
// by less than a day. A clock stepped on by a day or more waits for the
// target's next coming, as the target is a time of day; a machine that slept
// through its target does not power off on waking, and a clock that went
// back reaches the target again. Where the movement is not
// known, a jump of a minute or more counts as a wake-up.
bool clockTargetDue(const ClockStep& step, std::int64_t target);

// Whether the clock reached or passed `second` going forward at the second
// check, however: running, stepped on, or waking from a suspend.
bool clockPassedGoingForward(const ClockStep& step, std::int64_t second);

// Whether a set time reads as midnight does: nothing set, or run out. Told
// by its text, so that the decision holds under any locale; the picker and
// the command line refuse such a time alike.
bool isZeroTime(TDateTime value, const TimeSettings& settings);

// The schedule as a later start is told it: one line for a script and a
// person alike.
struct ScheduleState {
    bool armed = false;
    bool paused = false;
    std::string text;
};

class Scheduler {
public:
    ~Scheduler();
    // The texts of the panels and the picker are made and read with `settings`.
    Scheduler(SchedulerControls& controls, Clock& clock, PowerOff& powerOff, MessageBox& box,
              const TimeSettings& settings)
        : controls_(controls), clock_(clock), powerOff_(powerOff), box_(box), settings_(settings) {}

    void FormCreate();
    void tmrCasovacTimer();
    void PriradCas();
    void rgZpusobVypnutiClick();
    void btnStartClick();
    void btnResetClick();
    void tmrCasovac2Timer();
    void tmrCasovac3Timer();
    void VypniPocitac();

    bool armed() const;
    // What is set: armed by countdown or by clock time, the moment and what
    // is left; paused with what is left; or nothing.
    ScheduleState state();
    // Seconds to the armed power-off, as the panels show them; 0 where
    // nothing is armed.
    std::int64_t secondsLeft();
    // What cancelling it now would find (armed, paused) and say: what it
    // cancelled, or that nothing was.
    ScheduleState cancelState();
    // Refused at the moment for another program's inhibitor: waiting for it
    // to end, then warned again and powered off a minute later. What it
    // waits for, in the user's words; nothing while it does not wait.
    const std::optional<std::string>& waitingFor() const { return waitingFor_; }
    // Counts the armings (a Start that arms, a postponing): whatever was said
    // to the user of one arming (the warning and its buttons) is moot once
    // the count moved on.
    std::uint64_t arming() const { return arming_; }
    // The moment kPostponeSeconds later, in either mode (a clock time across
    // midnight too), with the warning to come again; nothing unless armed.
    void postpone();
    // Where the warning a minute before the power-off goes; none by default.
    void setWarning(Warning* warning) { warning_ = warning; }
    // What keeps the machine awake while armed; none by default.
    void setSleepHold(SleepHold* hold) { sleepHold_ = hold; }
    // The schedule in force, or the one armed next, may let the machine
    // sleep (the command line asked so): no hold until that schedule ends
    // (reset, another mode, the countdown run out); a pause and its
    // continuation, or a postponing, keep it so.
    void allowSleep();
    // The locale's time settings the program runs with: kept here alone,
    // read by whatever else shows or reads a time.
    const TimeSettings& timeSettings() const { return settings_; }
    // The system announced changed time settings.
    void setTimeSettings(const TimeSettings& settings) { settings_ = settings; }
    // A later start was told that its arming replaces the one in force and
    // has yet to confirm: meanwhile the moment of the one in force does not
    // fire (it would fire under a promise that it is gone). Each hold is let
    // go once, applied or not; let go unapplied after the moment fell due,
    // the schedule is armed for a minute from then and warned at once.
    void holdTheMoment();
    void letTheMomentGo();

private:
    bool setTimeIsZero() const;
    // Disables whichever scheduling timer is enabled, the countdown's first.
    void disarm();
    void showClock(TDateTime now);
    void warn();
    // Asks what a power-off would meet now; a refusal to come is told at
    // once, in the box and through the warning's obstacleChanged().
    void checkPowerOff();
    void clearObstacle();
    // The second of the day the armed schedule powers off at: the clock
    // time, or now and what is left of the countdown.
    std::int64_t momentSecond();
    // Holds the machine awake while armed and no power-off request awaits
    // its answer, with the moment of the arming in force; lets go otherwise.
    void holdSleepWhileArmed();
    // A refused request: asks whether another program's inhibitor is what
    // refused it, and waits for it if so; the refusal's box says which.
    void refused(const PowerOffOutcome& outcome);
    void startWaiting(const std::string& blocker);
    void stopWaiting();
    // The waiting's look again, every kWaitCheckSeconds of the clock.
    void checkWhileWaiting();
    // The inhibitor is gone: armed for a minute from now, warned at once.
    void armForTheLastMinute();
    // The countdown's timer enabled, and the awake instant it ends at kept.
    void enableCountdown();
    // The clock time's moment moved to a minute after the shown second: a
    // warning that comes late still leaves its whole minute.
    void moveTheMomentAMinuteOn();

    SchedulerControls& controls_;
    Clock& clock_;
    PowerOff& powerOff_;
    MessageBox& box_;
    TimeSettings settings_;

    // Second of the day shown on the clock panel, and the one the previous
    // clock-time check saw.
    std::optional<std::int64_t> shownSecond_;
    std::optional<std::int64_t> previousCheckSecond_;
    // Read with the shown second, and kept from the previous check.
    std::optional<std::int64_t> shownLocalSeconds_;
    std::int64_t shownSuspendedMs_ = 0;
    std::optional<std::int64_t> previousCheckLocalSeconds_;
    std::int64_t previousCheckSuspendedMs_ = 0;
    Warning* warning_ = nullptr;
    // Armed with more than a minute left, and not warned yet.
    bool warningPending_ = false;
    // One power-off request at a time: another falls due only once the
    // system answered this one.
    bool powerOffPending_ = false;
    // Another request fell due while one awaited its answer: made once that
    // one is refused.
    bool powerOffAgain_ = false;
    // The system took the request: the machine is going down.
    bool poweringOff_ = false;
    std::uint64_t arming_ = 0;
    SleepHold* sleepHold_ = nullptr;
    // The arming the hold was taken for, while one is held.
    std::optional<std::uint64_t> heldFor_;
    // The schedule in force may let the machine sleep.
    bool sleepAllowed_ = false;
    // Paused: disarmed with its time kept, to be continued.
    bool paused_ = false;
    std::optional<std::string> waitingFor_;
    std::int64_t waitedSeconds_ = 0;
    // Counts the waitings and their looks: an answer for one that ended,
    // or not the last look asked, is moot.
    std::uint64_t waitCheck_ = 0;
    // The last check asked: only its answer counts.
    std::uint64_t check_ = 0;
    // What the last check found, as told to the user; empty for nothing.
    std::string obstacle_;
    // The box that tells it, while it is open: one at a time, however many
    // armings or checks come meanwhile (each box runs a loop of its own),
    // and gone once the schedule it spoke of ends.
    std::optional<std::string> obstacleBox_;
    // The awake instant (Clock::awakeMs) a countdown armed now ends at: the
    // moment a later start is told, however its ticks and the clock's are
    // out of phase.
    std::int64_t countdownEndAwakeMs_ = 0;
    // Later starts whose replacement of this arming awaits confirmation, and
    // the arming whose moment fell due meanwhile.
    int momentHolds_ = 0;
    std::optional<std::uint64_t> dueWhileHeld_;
    // An answer that arrives after the scheduler is gone finds nobody.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace scheduling
