#pragma once

// A message-driven one-second timer with an enabled flag. Ticks come on the
// UI thread and do not drift: they keep to a fixed grid instead of re-arming
// one interval after each tick.

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace ui {

class OneSecondTimer : public QObject {
    Q_OBJECT
public:
    enum class Grid {
        // t0 + k·1000 ms of the monotonic clock, t0 being the moment of enabling.
        FromEnabling,
        // Just after each second of the wall clock.
        WallClockSecond,
        // Just after the WallClockSecond tick of the same second.
        AfterWallClockSecond,
    };

    // Milliseconds of a clock that stops while the machine is suspended;
    // the FromEnabling grid counts on it.
    using AwakeClock = std::function<std::int64_t()>;

    OneSecondTimer(Grid grid, std::function<void()> onTimer, QObject* parent = nullptr,
                   AwakeClock awake = {});

    bool Enabled() const { return enabled_; }
    // Throws EOutOfResources when no timer can be started.
    void setEnabled(bool enabled);
    static constexpr int Interval = 1000;

    // How long after a wall-clock second the clock timer ticks.
    static constexpr int kAfterSecondMs = 2;
    static constexpr int kAfterClockTickMs = kAfterSecondMs + 3;

private:
    void fire();
    void scheduleNext();

    Grid grid_;
    std::function<void()> onTimer_;
    AwakeClock awake_;
    QTimer timer_;
    bool enabled_ = false;
    std::int64_t start_ = 0;     // awake ms when enabled
    std::int64_t tick_ = 0;      // index of the tick that is due next
    std::uint64_t enabling_ = 0; // counts enablings: a handler may re-arm
};

} // namespace ui
