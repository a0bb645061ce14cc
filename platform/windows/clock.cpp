#include "platform/system.h"

#include <windows.h>

#include <realtimeapiset.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

namespace {

class LocalClock : public scheduling::Clock {
public:
    scheduling::TDateTime timeOfDay() override {
        SYSTEMTIME now{};
        ::GetLocalTime(&now);
        ::GetSystemTimeAsFileTime(&read_);
        // The local time read as a count, which does not wrap at midnight.
        FILETIME asCount{};
        if (::SystemTimeToFileTime(&now, &asCount)) {
            const std::uint64_t ticks =
                (static_cast<std::uint64_t>(asCount.dwHighDateTime) << 32) | asCount.dwLowDateTime;
            localSeconds_ = static_cast<std::int64_t>(ticks / 10'000'000ULL) - kUnixEpochIn1601;
        }
        // The tick count runs on through a suspend, the unbiased interrupt
        // time stops.
        ULONGLONG awake = 0;
        if (::QueryUnbiasedInterruptTime(&awake)) {
            suspendedMs_ = static_cast<std::int64_t>(::GetTickCount64()) -
                           static_cast<std::int64_t>(awake / 10'000ULL);
        }
        return scheduling::EncodeTime(now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    }
    std::optional<std::int64_t> localSeconds() override { return localSeconds_; }
    std::int64_t suspendedMs() override { return suspendedMs_; }
    // The zone's rules for that instant: its own offset, summer or winter.
    scheduling::TDateTime timeOfDayAfter(std::int64_t seconds) override {
        const std::uint64_t ticks =
            ((static_cast<std::uint64_t>(read_.dwHighDateTime) << 32) | read_.dwLowDateTime) +
            static_cast<std::uint64_t>(seconds) * 10'000'000ULL;
        const FILETIME then{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        SYSTEMTIME utc{};
        SYSTEMTIME local{};
        if (!::FileTimeToSystemTime(&then, &utc) ||
            !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
            return scheduling::Clock::timeOfDayAfter(seconds);
        }
        return scheduling::EncodeTime(local.wHour, local.wMinute, local.wSecond,
                                      local.wMilliseconds);
    }
    // The unbiased interrupt time leaves out sleep and hibernation, which
    // the performance counter behind the standard steady clock may count.
    std::int64_t awakeMs() override {
        ULONGLONG awake = 0;
        ::QueryUnbiasedInterruptTime(&awake);
        return static_cast<std::int64_t>(awake / 10'000ULL);
    }

private:
    static constexpr std::int64_t kUnixEpochIn1601 = 11'644'473'600;
    std::optional<std::int64_t> localSeconds_;
    std::int64_t suspendedMs_ = 0;
    FILETIME read_{}; // the last reading, in UTC
};

} // namespace

std::unique_ptr<scheduling::Clock> makeClock() {
    return std::make_unique<LocalClock>();
}

} // namespace platform
