#pragma once

#include "scheduling/ports.h"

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

private:
    std::optional<std::int64_t> localSeconds_;
    std::int64_t suspendedMs_ = 0;
};

} // namespace platform
