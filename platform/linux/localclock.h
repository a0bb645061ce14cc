#pragma once

#include "scheduling/ports.h"

#include <cstdint>
#include <ctime>

namespace platform {

// The local wall clock (CLOCK_REALTIME in the local time zone).
class LocalClock : public scheduling::Clock {
public:
    scheduling::TDateTime timeOfDay() override;
    std::optional<std::int64_t> localSeconds() override { return localSeconds_; }
    // CLOCK_BOOTTIME runs on through a suspend, CLOCK_MONOTONIC stops.
    std::int64_t suspendedMs() override { return suspendedMs_; }
    // CLOCK_MONOTONIC: never set, and stopped through a suspend.
    std::int64_t awakeMs() override;
    scheduling::TDateTime timeOfDayAfter(std::int64_t seconds) override;

private:
    // The last reading, in seconds since 1970 and the milliseconds past.
    std::time_t read_ = 0;
    std::uint16_t readMs_ = 0;
    std::optional<std::int64_t> localSeconds_;
    std::int64_t suspendedMs_ = 0;
};

} // namespace platform
