#pragma once

// The locale items that shape the long-time text, and how raw locale items are
// turned into them.

#include <functional>
#include <optional>
#include <string>

namespace scheduling {

struct TimeSettings {
    std::string timeSeparator = ":";
    std::string decimalSeparator = ".";
    std::string amDesignator = "am";
    std::string pmDesignator = "pm";
    int hourLeadingZero = 0;
    int clockType = 0;      // 0: 12-hour clock, anything else: 24-hour clock
    int markerPosition = 0; // 0: marker after the time, anything else: before

    // The configuration the program is built for; used where the operating
    // system has no such locale items.
    static TimeSettings builtFor();

    bool twelveHour() const { return clockType == 0; }
    std::string longTimePattern() const;

    bool operator==(const TimeSettings&) const = default;
};

enum class LocaleItem {
    TimeSeparator,
    DecimalSeparator,
    AmDesignator,
    PmDesignator,
    HourLeadingZero,
    ClockType,
    MarkerPosition,
};

// Reads one raw item (UTF-8); nullopt when the item cannot be read.
using LocaleItemReader = std::function<std::optional<std::string>(LocaleItem)>;

// Applies the reading rules: separators are one character (longer items give
// the default, an empty item gives no character), designators are text, the
// three numbers count as 0 when not numeric; unreadable items give defaults.
TimeSettings readTimeSettings(const LocaleItemReader& reader);

} // namespace scheduling
