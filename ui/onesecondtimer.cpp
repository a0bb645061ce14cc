#include "ui/onesecondtimer.h"

#include "scheduling/errors.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>

namespace ui {

namespace {

std::int64_t monotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

OneSecondTimer::OneSecondTimer(Grid grid, std::function<void()> onTimer, QObject* parent)
    : QObject(parent), grid_(grid), onTimer_(std::move(onTimer)) {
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
    start_ = monotonicMs();
    tick_ = 1;
    scheduleNext();
    if (!timer_.isActive()) {
        throw scheduling::EOutOfResources(scheduling::kNotEnoughTimers);
    }
    enabled_ = true;
}

void OneSecondTimer::scheduleNext() {
    std::int64_t wait = 0;
    if (grid_ == Grid::FromEnabling) {
        wait = start_ + tick_ * Interval - monotonicMs();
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
    // the handler waits in a modal box. Ticks missed while the process could
    // not run (a suspend) are skipped, not replayed.
    const std::int64_t elapsed = monotonicMs() - start_;
    tick_ = std::max(tick_ + 1, elapsed / Interval + 1);
    scheduleNext();
    onTimer_();
}

} // namespace ui
