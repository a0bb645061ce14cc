#include "scheduling/scheduler.h"

#include "scheduling/scheduletexts.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace scheduling {

namespace {

// Where the clock's movement is not known: a clock that moved on by less than
// this since the previous check skipped seconds through a late tick; a larger
// jump is taken for a wake-up.
constexpr std::int64_t kSkippedTickLimit = 60;
// More suspended time than reading the two clocks apart can account for.
constexpr std::int64_t kSuspendedLimitMs = 1000;

std::int64_t secondOfDay(TDateTime value) {
    return TimeOfDayMs(value) / 1000;
}

std::int64_t forwardDistance(std::int64_t from, std::int64_t to) {
    return ((to - from) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
}

} // namespace

TDateTime Clock::timeOfDayAfter(std::int64_t seconds) {
    const TDateTime later = timeOfDay() + static_cast<double>(seconds) / kSecondsPerDay;
    return later - std::floor(later);
}

bool clockPassedGoingForward(const ClockStep& step, std::int64_t second) {
    if (step.advance && *step.advance <= 0) {
        return false;
    }
    const std::int64_t toSecond = forwardDistance(step.from, second);
    return toSecond > 0 && toSecond <= forwardDistance(step.from, step.to);
}

bool clockTargetDue(const ClockStep& step, std::int64_t target) {
    if (target == step.to) {
        return true;
    }
    const std::int64_t moved = forwardDistance(step.from, step.to);
    const std::int64_t toTarget = forwardDistance(step.from, target);
    if (!step.advance) {
        return moved < kSkippedTickLimit && toTarget > 0 && toTarget < moved;
    }
    if (step.suspendedMs > kSuspendedLimitMs || *step.advance <= 0 ||
        *step.advance >= kSecondsPerDay) {
        return false;
    }
    return toTarget > 0 && toTarget < moved;
}

std::int64_t Scheduler::momentSecond() {
    if (!controls_.timerEnabled(Mode::Countdown)) {
        return secondOfDay(controls_.pickerTime());
    }
    // The instant the countdown ends, from now: its ticks and the clock's
    // seconds are out of phase, so "now and what the panel shows is left"
    // would tell a second apart from one call to the next.
    const std::int64_t leftMs = std::max<std::int64_t>(0, countdownEndAwakeMs_ - clock_.awakeMs());
    return (TimeOfDayMs(clock_.timeOfDay()) + leftMs + 500) / 1000;
}

ScheduleState Scheduler::state() {
    const std::int64_t set = secondOfDay(controls_.pickerTime());
    const auto left = [&](std::int64_t seconds) {
        return LongTimeText(static_cast<double>(seconds) * OneSecond(), settings_);
    };
    if (powerOffPending_ || poweringOff_) {
        // Asked for already: nothing can call it back.
        return {true, false, kPoweringOffText};
    }
    if (controls_.timerEnabled(Mode::Countdown)) {
        return {true, false, countdownText(momentSecond(), left(set), settings_)};
    }
    if (controls_.timerEnabled(Mode::ClockTime)) {
        const std::int64_t toMoment = shownSecond_ ? forwardDistance(*shownSecond_, set) : 0;
        return {true, false, clockTimeText(set, left(toMoment), settings_)};
    }
    if (waitingFor_) {
        // Refused, and due once the blocking program ends: as good as armed.
        return {true, false, waitingText(*waitingFor_)};
    }
    if (paused_) {
        return {false, true,
                controls_.modeIndex() == itemIndexOf(Mode::Countdown)
                    ? pausedCountdownText(left(set))
                    : pausedClockTimeText(set, settings_)};
    }
    return {false, false, kNotScheduledText};
}

std::int64_t Scheduler::secondsLeft() {
    const std::int64_t set = secondOfDay(controls_.pickerTime());
    if (controls_.timerEnabled(Mode::Countdown)) {
        return set;
    }
    if (controls_.timerEnabled(Mode::ClockTime) && shownSecond_) {
        return forwardDistance(*shownSecond_, set);
    }
    return 0;
}

ScheduleState Scheduler::cancelState() {
    if (powerOffPending_ || poweringOff_) {
        // Said as not cancelled: the system has the request.
        return {false, false, kTooLateToCancelText};
    }
    ScheduleState now = state();
    now.text = waitingFor_ && !armed() ? kWaitingCancelledText
               : now.armed             ? cancelledText(momentSecond(), settings_)
               : now.paused            ? kPausedCancelledText
                                       : kNothingToCancelText;
    return now;
}

Scheduler::~Scheduler() {
    if (heldFor_ && sleepHold_ != nullptr) {
        sleepHold_->release();
    }
}

void Scheduler::allowSleep() {
    sleepAllowed_ = true;
    holdSleepWhileArmed();
}

void Scheduler::holdSleepWhileArmed() {
    if (sleepHold_ == nullptr) {
        return;
    }
    if ((!armed() && !waitingFor_) || powerOffPending_ || sleepAllowed_) {
        if (std::exchange(heldFor_, std::nullopt)) {
            sleepHold_->release();
        }
        return;
    }
    if (heldFor_ == arming_) {
        return; // held for this arming already, with its moment
    }
    heldFor_ = arming_;
    // Refused and waiting, there is no moment yet: what it waits for.
    sleepHold_->hold(waitingFor_ && !armed()
                         ? std::string("Čeká na vypnutí počítače, až skončí ") + *waitingFor_
                         : sleepHoldText(momentSecond(), settings_));
}

bool Scheduler::armed() const {
    return controls_.timerEnabled(Mode::Countdown) || controls_.timerEnabled(Mode::ClockTime);
}

bool isZeroTime(TDateTime value, const TimeSettings& settings) {
    return LongTimeText(value, settings) == LongTimeText(0.0, settings);
}

bool Scheduler::setTimeIsZero() const {
    return isZeroTime(controls_.pickerTime(), settings_);
}

void Scheduler::showClock(TDateTime now) {
    const std::string text = ClockText(now, settings_);
    if (controls_.clockCaption() != text) {
        controls_.setClockCaption(text);
    }
    shownSecond_ = secondOfDay(now);
    shownLocalSeconds_ = clock_.localSeconds();
    shownSuspendedMs_ = clock_.suspendedMs();
}

void Scheduler::moveTheMomentAMinuteOn() {
    const std::int64_t moment = (shownSecond_.value_or(0) + kWarningSeconds) % kSecondsPerDay;
    const TDateTime set = controls_.pickerTime();
    controls_.setPickerTime(std::floor(set) + static_cast<double>(moment) * OneSecond());
    controls_.setSubstituteCaption(LongTimeText(controls_.pickerTime(), settings_));
    ++arming_;
    holdSleepWhileArmed(); // anew, with the later moment
}

void Scheduler::enableCountdown() {
    if (controls_.timerEnabled(Mode::Countdown)) {
        controls_.setTimerEnabled(Mode::Countdown, false); // its ticks start afresh
    }
    controls_.setTimerEnabled(Mode::Countdown, true);
    countdownEndAwakeMs_ = clock_.awakeMs() + secondOfDay(controls_.pickerTime()) * 1000;
}

void Scheduler::holdTheMoment() {
    ++momentHolds_;
}

void Scheduler::letTheMomentGo() {
    if (momentHolds_ == 0 || --momentHolds_ > 0) {
        return;
    }
    // Not replaced after all, and its moment went by meanwhile: never an
    // instant power-off, the minute's warning first.
    if (std::exchange(dueWhileHeld_, std::nullopt) == arming_ && armed()) {
        armForTheLastMinute();
    }
}

void Scheduler::warn() {
    warningPending_ = false;
    if (warning_ != nullptr) {
        warning_->oneMinuteLeft();
    }
    // Once more, with a minute left to do something about it.
    checkPowerOff();
}

void Scheduler::checkPowerOff() {
    const std::uint64_t check = ++check_;
    powerOff_.checkAsync(
        [this, check, alive = std::weak_ptr<bool>(alive_)](const PowerOffReadiness& readiness) {
            // Every arming asks anew, so an answer for an arming that ended
            // is either not the last one asked or finds nothing armed.
            if (alive.expired() || check != check_ || !armed()) {
                return;
            }
            const std::optional<std::string> text = obstacleText(readiness);
            if (!text) {
                clearObstacle();
                return;
            }
            obstacle_ = *text;
            if (warning_ != nullptr) {
                warning_->obstacleChanged(obstacle_);
            }
            // Nobody may be there at the moment itself: said now, while the
            // user can still see to it; once, where a box says it already
            // (the hint has the latest words).
            if (obstacleBox_) {
                return;
            }
            obstacleBox_ = obstacle_;
            box_.show(obstacle_);
            obstacleBox_.reset();
        });
}

void Scheduler::clearObstacle() {
    if (obstacleBox_) {
        box_.withdraw(*obstacleBox_); // of a schedule that ended, or a fear gone
    }
    if (obstacle_.empty()) {
        return;
    }
    obstacle_.clear();
    if (warning_ != nullptr) {
        warning_->obstacleChanged({});
    }
}

void Scheduler::disarm() {
    warningPending_ = false;
    poweringOff_ = false;
    powerOffAgain_ = false;
    stopWaiting();
    clearObstacle();
    if (controls_.timerEnabled(Mode::Countdown)) {
        controls_.setTimerEnabled(Mode::Countdown, false);
    }
    if (controls_.timerEnabled(Mode::ClockTime)) {
        controls_.setTimerEnabled(Mode::ClockTime, false);
    }
    // The schedule ended: what it allowed and its pause end with it.
    sleepAllowed_ = false;
    paused_ = false;
    holdSleepWhileArmed();
}

void Scheduler::FormCreate() {
    const TDateTime now = clock_.timeOfDay();
    controls_.setClockCaption(ClockText(now, settings_));
    shownSecond_ = secondOfDay(now);
    controls_.setPickerTime(0.0);
}

void Scheduler::tmrCasovacTimer() {
    showClock(clock_.timeOfDay());
    checkWhileWaiting();
}

void Scheduler::PriradCas() {
    TDateTime value = ParseTime(controls_.clockCaption(), settings_) - OneSecond();
    if (value < 0.0) {
        value += 1.0; // a second before midnight is 23:59:59 of the day before
    }
    controls_.setPickerTime(value);
}

void Scheduler::rgZpusobVypnutiClick() {
    if (controls_.modeIndex() == itemIndexOf(Mode::Countdown)) {
        controls_.setPickerTime(0.0);
    } else {
        PriradCas();
    }
    controls_.setStartCaption(kCaptionStart);
    disarm();
}

void Scheduler::btnStartClick() {
    if (setTimeIsZero()) {
        box_.show(kSetTimePrompt);
        return;
    }
    Mode mode{};
    switch (controls_.modeIndex()) {
    case itemIndexOf(Mode::ClockTime):
        mode = Mode::ClockTime;
        break;
    case itemIndexOf(Mode::Countdown):
        mode = Mode::Countdown;
        break;
    default:
        return; // no mode chosen
    }
    controls_.setPickerEnabled(false);
    if (!controls_.timerEnabled(mode)) {
        previousCheckSecond_.reset();
        // What fell due before this arming is replaced by it.
        powerOffAgain_ = false;
        poweringOff_ = false;
        stopWaiting();
        // Each arming starts afresh; with a minute or less left the user has
        // just chosen it and needs no warning.
        const std::int64_t set = secondOfDay(controls_.pickerTime());
        const std::int64_t left = mode == Mode::Countdown ? set
                                  : shownSecond_          ? forwardDistance(*shownSecond_, set)
                                                          : 0;
        warningPending_ = left > kWarningSeconds;
        if (mode == Mode::Countdown) {
            enableCountdown();
        } else {
            controls_.setTimerEnabled(mode, true);
        }
        controls_.setPickerVisible(false);
        controls_.setSubstituteVisible(true);
        controls_.setSubstituteCaption(LongTimeText(controls_.pickerTime(), settings_));
        controls_.setStartCaption(kCaptionPause);
        ++arming_;
        paused_ = false;
        holdSleepWhileArmed();
        checkPowerOff();
    } else {
        warningPending_ = false;
        stopWaiting();
        clearObstacle();
        controls_.setTimerEnabled(mode, false);
        controls_.setStartCaption(kCaptionContinue);
        controls_.setPickerEnabled(true);
        controls_.setPickerVisible(true);
        controls_.setSubstituteVisible(false);
        paused_ = true;
        holdSleepWhileArmed();
    }
}

void Scheduler::btnResetClick() {
    controls_.setPickerTime(0.0);
    controls_.setSubstituteCaption(kZeroCaption);
    controls_.setStartCaption(kCaptionStart);
    controls_.setPickerEnabled(true);
    controls_.setSubstituteVisible(false);
    controls_.setPickerVisible(true);
    disarm();
}

void Scheduler::postpone() {
    if (!armed()) {
        return;
    }
    const TDateTime set = controls_.pickerTime();
    const std::int64_t dayMs = kSecondsPerDay * 1000;
    std::int64_t laterMs = TimeOfDayMs(set) + kPostponeSeconds * 1000;
    if (controls_.timerEnabled(Mode::Countdown)) {
        // What is left is a time of day as the picker holds it: no more
        // than a second under a day.
        laterMs = std::min(laterMs, dayMs - 1000);
    } else if (shownSecond_) {
        // Ten minutes of real time after the moment, at the local time that
        // instant will have: across a change of the clock in spring or
        // autumn that is not the time of day ten minutes on.
        const std::int64_t toMoment = forwardDistance(*shownSecond_, secondOfDay(set));
        laterMs = secondOfDay(clock_.timeOfDayAfter(toMoment + kPostponeSeconds)) * 1000;
    } else {
        laterMs %= dayMs; // the clock time after midnight
    }
    if (controls_.timerEnabled(Mode::Countdown)) {
        countdownEndAwakeMs_ += laterMs - TimeOfDayMs(set);
    }
    // Only the time of day moves; the picker's date part stays.
    controls_.setPickerTime(std::floor(set) + static_cast<double>(laterMs) / dayMs);
    controls_.setSubstituteCaption(LongTimeText(controls_.pickerTime(), settings_));
    warningPending_ = true;
    ++arming_;
    holdSleepWhileArmed(); // anew, with the later moment
}

void Scheduler::tmrCasovac2Timer() {
    if (momentHolds_ > 0 && setTimeIsZero()) {
        return; // run out while a replacement is on its way: held there
    }
    controls_.setPickerTime(controls_.pickerTime() - OneSecond());
    controls_.setSubstituteCaption(LongTimeText(controls_.pickerTime(), settings_));
    if (warningPending_ && LongTimeText(controls_.pickerTime(), settings_) ==
                               LongTimeText(kWarningSeconds * OneSecond(), settings_)) {
        warn();
    }
    if (setTimeIsZero()) {
        if (momentHolds_ > 0) {
            dueWhileHeld_ = arming_;
            return;
        }
        controls_.setTimerEnabled(Mode::Countdown, false);
        sleepAllowed_ = false;
        VypniPocitac();
    }
}

void Scheduler::tmrCasovac3Timer() {
    if (!shownSecond_) {
        return;
    }
    const std::int64_t now = *shownSecond_;
    // One check for each second the clock panel shows: a second tick inside
    // the same second would ask for the power-off twice.
    if (previousCheckSecond_ == now) {
        return;
    }
    const std::int64_t target = secondOfDay(controls_.pickerTime());
    const std::int64_t warningSecond = (target - kWarningSeconds + kSecondsPerDay) % kSecondsPerDay;
    bool due = target == now;
    bool warningDue = warningPending_ && warningSecond == now;
    bool crossedGoingForward = false;
    if (previousCheckSecond_) {
        ClockStep step{*previousCheckSecond_, now, std::nullopt,
                       shownSuspendedMs_ - previousCheckSuspendedMs_};
        if (shownLocalSeconds_ && previousCheckLocalSeconds_) {
            step.advance = *shownLocalSeconds_ - *previousCheckLocalSeconds_;
        }
        due = due || clockTargetDue(step, target);
        warningDue = warningPending_ && clockTargetDue(step, warningSecond);
        crossedGoingForward = clockPassedGoingForward(step, warningSecond);
    }
    // Remember this check before requesting: a failure message runs a nested
    // loop in which this handler ticks again.
    previousCheckSecond_ = now;
    previousCheckLocalSeconds_ = shownLocalSeconds_;
    previousCheckSuspendedMs_ = shownSuspendedMs_;
    // A warning second that went by unseen (the machine slept over it, the
    // clock stepped over it) warns now all the same, while the moment is
    // ahead; a warning that comes late moves the moment, once, so that its
    // whole minute is left.
    const std::int64_t toTarget = forwardDistance(now, target);
    const bool warningMissed =
        warningPending_ && crossedGoingForward && toTarget > 0 && toTarget < kWarningSeconds;
    if (!due && (warningDue || warningMissed)) {
        if (toTarget < kWarningSeconds && warning_ != nullptr && warning_->warnsAtAll()) {
            moveTheMomentAMinuteOn();
        }
        warn();
    }
    if (due) {
        if (momentHolds_ > 0) {
            dueWhileHeld_ = arming_;
        } else {
            VypniPocitac();
        }
    }
}

void Scheduler::VypniPocitac() {
    if (powerOffPending_) {
        // One request in flight; this one follows once that one is answered.
        powerOffAgain_ = true;
        return;
    }
    powerOffPending_ = true;
    // Nothing is left to stay awake for while the system answers.
    holdSleepWhileArmed();
    powerOff_.requestAsync(
        [this, alive = std::weak_ptr<bool>(alive_)](const PowerOffOutcome& outcome) {
            if (alive.expired()) {
                return;
            }
            // Answered before the message, which may run this scheduler's
            // handlers in its nested loop.
            powerOffPending_ = false;
            poweringOff_ = outcome.accepted;
            // Accepted, the machine is going down and the next is moot.
            // Refused, the next is asked before the message, which nobody
            // may be there to close.
            if (std::exchange(powerOffAgain_, false) && !outcome.accepted) {
                VypniPocitac();
            }
            if (!outcome.accepted) {
                // Still armed (a clock time comes again): awake for it.
                holdSleepWhileArmed();
                refused(outcome);
            }
        });
}

void Scheduler::refused(const PowerOffOutcome& outcome) {
    const std::uint64_t asked = ++waitCheck_;
    powerOff_.checkAsync([this, outcome, asked,
                          alive = std::weak_ptr<bool>(alive_)](const PowerOffReadiness& found) {
        if (alive.expired()) {
            return;
        }
        std::string text = refusalText(outcome, found);
        // Another program's inhibitor ends by itself: waited for, unless the
        // schedule was reset or armed anew meanwhile.
        if (found.obstacle == PowerOffObstacle::Inhibited && asked == waitCheck_) {
            startWaiting(blockerText(found));
            text += "\n" + std::string(kWillWait) + *waitingFor_ + kThenPowerOff;
        }
        box_.show(text);
    });
}

void Scheduler::startWaiting(const std::string& blocker) {
    waitingFor_ = blocker;
    waitedSeconds_ = 0;
    obstacle_ = std::string(kWaitingFor) + blocker;
    if (warning_ != nullptr) {
        warning_->obstacleChanged(obstacle_);
    }
    holdSleepWhileArmed();
}

void Scheduler::stopWaiting() {
    if (!waitingFor_) {
        return;
    }
    waitingFor_.reset();
    ++waitCheck_;
    clearObstacle();
    holdSleepWhileArmed();
}

void Scheduler::checkWhileWaiting() {
    if (!waitingFor_ || ++waitedSeconds_ % kWaitCheckSeconds != 0) {
        return;
    }
    const std::uint64_t asked = ++waitCheck_;
    powerOff_.checkAsync(
        [this, asked, alive = std::weak_ptr<bool>(alive_)](const PowerOffReadiness& found) {
            if (alive.expired() || asked != waitCheck_ || !waitingFor_) {
                return;
            }
            switch (found.obstacle) {
            case PowerOffObstacle::Inhibited:
                // Still there, perhaps another one now.
                if (blockerText(found) != *waitingFor_) {
                    startWaiting(blockerText(found));
                }
                return;
            case PowerOffObstacle::Unknown:
                return; // nothing known: looked at again later
            case PowerOffObstacle::None:
                stopWaiting();
                armForTheLastMinute();
                return;
            default: {
                // What waiting cannot cure: said as a refusal to come is.
                stopWaiting();
                const std::optional<std::string> text = obstacleText(found);
                if (text) {
                    box_.show(*text);
                }
                return;
            }
            }
        });
}

void Scheduler::armForTheLastMinute() {
    const std::int64_t left = kWarningSeconds + 1;
    const TDateTime set = controls_.pickerTime();
    if (controls_.modeIndex() == itemIndexOf(Mode::Countdown)) {
        controls_.setPickerTime(std::floor(set) + static_cast<double>(left) * OneSecond());
        enableCountdown();
    } else {
        // The clock time a minute and a second from the one shown.
        const std::int64_t moment = (shownSecond_.value_or(0) + left) % kSecondsPerDay;
        controls_.setPickerTime(std::floor(set) + static_cast<double>(moment) * OneSecond());
        previousCheckSecond_.reset();
        if (!controls_.timerEnabled(Mode::ClockTime)) {
            controls_.setTimerEnabled(Mode::ClockTime, true);
        }
    }
    controls_.setPickerVisible(false);
    controls_.setSubstituteVisible(true);
    controls_.setSubstituteCaption(LongTimeText(controls_.pickerTime(), settings_));
    controls_.setStartCaption(kCaptionPause);
    warningPending_ = true;
    ++arming_;
    holdSleepWhileArmed();
}

} // namespace scheduling
