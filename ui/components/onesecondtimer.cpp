#include "ui/components/onesecondtimer.h"

#include "scheduling/errors.h"
#include "scheduling/ports.h"

#include <QDateTime>

namespace ui {

OneSecondTimer::OneSecondTimer(Grid grid, std::function<void()> onTimer, QObject* parent,
                               AwakeClock awake)
    : QObject(parent), grid_(grid), onTimer_(std::move(onTimer)),
      awake_(awake ? std::move(awake) : AwakeClock(&scheduling::steadyClockMs)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &OneSecondTimer::fire);
}

void OneSecondTimer::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    if (!enabled) {
        enabled_ = false;
        timer_.stop();
        return;
    }
    start_ = awake_();
    tick_ = 1;
    ++enabling_;
    scheduleNext();
    if (!timer_.isActive()) {
        throw scheduling::EOutOfResources(scheduling::kNotEnoughTimers);
    }
    enabled_ = true;
}

void OneSecondTimer::scheduleNext() {
    std::int64_t wait = 0;
    if (grid_ == Grid::FromEnabling) {
        wait = start_ + tick_ * Interval - awake_();
    } else {
        // Timers due together fire in the order of their due times, so the
        // later offset also keeps the order when the loop runs late. The
        // first tick comes in the next second, never in the one of enabling.
        const int offset = grid_ == Grid::WallClockSecond ? kAfterSecondMs : kAfterClockTickMs;
        const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
        wait = Interval - now % Interval + offset;
    }
    timer_.start(static_cast<int>(wait < 0 ? 0 : wait));
}

void OneSecondTimer::fire() {
    if (!enabled_) {
        return;
    }
    // The next tick is armed before the handler runs, so ticks go on while
    // the handler waits in a modal box.
    if (grid_ != Grid::FromEnabling) {
        // The wall clock's grids show the second it is now: one tick.
        scheduleNext();
        onTimer_();
        return;
    }
    // A countdown is a duration: ticks missed while the process could not
    // run (stopped, starved) come now, each once, and the next keeps to the
    // grid. The clock stops during a suspend, so a suspend brings none.
    // A tick in a nested loop of the handler, or a handler that re-arms,
    // moves tick_ or enabling_ on, and this loop then stops.
    const std::uint64_t enabling = enabling_;
    const std::int64_t due = (awake_() - start_) / Interval;
    if (due < tick_) {
        scheduleNext(); // woken before the awake clock reached the tick
        return;
    }
    while (enabled_ && enabling == enabling_ && tick_ <= due) {
        ++tick_;
        scheduleNext();
        onTimer_();
    }
}

} // namespace ui
