#pragma once

// Time values and the texts made from them. A time value is a double: whole
// days since 1899-12-30 plus the time of day as a fraction of a day.

#include "scheduling/timesettings.h"

#include <cstdint>
#include <string>

namespace scheduling {

using TDateTime = double;

inline constexpr std::int64_t kMsPerDay = 86'400'000;
inline constexpr std::int64_t kSecondsPerDay = kMsPerDay / 1000;
inline constexpr std::size_t kMaxFormattedLength = 256;

struct TimeFields {
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t millisecond = 0;

    bool operator==(const TimeFields&) const = default;
};

// Throws EConvertError("Invalid argument to time encode") for a field out of range.
TDateTime EncodeTime(std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                     std::uint16_t millisecond);

TimeFields DecodeTime(TDateTime value);

// Milliseconds since midnight of the value's time of day, as decoding rounds them.
std::int64_t TimeOfDayMs(TDateTime value);

// The step a countdown takes each second: 0 h 0 min 1 s 0 ms.
TDateTime OneSecond();

std::string FormatTime(const std::string& pattern, TDateTime value, const TimeSettings& settings);

// "h:nn:ss", the text on the clock panel.
std::string ClockText(TDateTime value, const TimeSettings& settings);

// The text of the locale's long-time pattern.
std::string LongTimeText(TDateTime value, const TimeSettings& settings);

// Throws EConvertError("'<text>' is not a valid time").
TDateTime ParseTime(const std::string& text, const TimeSettings& settings);

} // namespace scheduling
