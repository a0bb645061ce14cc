#include "platform/linux/localclock.h"
#include "platform/system.h"

#include <ctime>

namespace platform {

scheduling::TDateTime LocalClock::timeOfDay() {
    // localtime_r reads the time zone once per process; tzset() reads it
    // again when the zone file changed (a move to another zone, a laptop
    // that travels), which costs one stat of it.
    tzset();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    localSeconds_ = static_cast<std::int64_t>(now.tv_sec) + local.tm_gmtoff;
    read_ = now.tv_sec;
    readMs_ = static_cast<std::uint16_t>(now.tv_nsec / 1'000'000);
    timespec boot{};
    timespec awake{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    clock_gettime(CLOCK_MONOTONIC, &awake);
    suspendedMs_ = (static_cast<std::int64_t>(boot.tv_sec) - awake.tv_sec) * 1000 +
                   (boot.tv_nsec - awake.tv_nsec) / 1'000'000;
    // A leap second reads as the last second of its minute.
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return scheduling::EncodeTime(
        static_cast<std::uint16_t>(local.tm_hour), static_cast<std::uint16_t>(local.tm_min),
        static_cast<std::uint16_t>(second), static_cast<std::uint16_t>(now.tv_nsec / 1'000'000));
}

scheduling::TDateTime LocalClock::timeOfDayAfter(std::int64_t seconds) {
    const std::time_t then = read_ + static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&then, &local);
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return scheduling::EncodeTime(static_cast<std::uint16_t>(local.tm_hour),
                                  static_cast<std::uint16_t>(local.tm_min),
                                  static_cast<std::uint16_t>(second), readMs_);
}

std::int64_t LocalClock::awakeMs() {
    timespec awake{};
    clock_gettime(CLOCK_MONOTONIC, &awake);
    return static_cast<std::int64_t>(awake.tv_sec) * 1000 + awake.tv_nsec / 1'000'000;
}

std::unique_ptr<scheduling::Clock> makeClock() {
    return std::make_unique<LocalClock>();
}

} // namespace platform
