/*
 * Turns raw locale items into a TimeSettings and derives the long-time pattern from one.
 * readTimeSettings asks the reader for each item once and applies the rule for its kind:
 * separators go through readChar, numbers through readInt, designators are taken as they come. An
 * unusable item falls back alone, without affecting the others.
 */
#include "scheduling/timesettings.h"

#include <cstddef>

namespace scheduling {

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a separator of two or
// three bytes still counts as one character.
std::size_t utf8Length(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

std::string readChar(const LocaleItemReader& reader, LocaleItem item, const std::string& fallback) {
    auto raw = reader(item);
    if (!raw || utf8Length(*raw) > 1) {
        return fallback;
    }
    return *raw;
}

// Like the platform's integer reading: a leading sign and digits, anything
// else makes the whole text count as 0.
int toIntOrZero(const std::string& text) {
    // A lone sign leaves no digits and gives 0.
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return 0;
    }
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return 0;
        }
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so value cannot overflow however long the text is. The sign is
        // applied later, so "-2147483648" gives 0 as well.
        if (value > 2147483647LL) {
            return 0;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

// An unreadable item gives 0, which for ClockType means the 12-hour clock.
int readInt(const LocaleItemReader& reader, LocaleItem item) {
    auto raw = reader(item);
    return raw ? toIntOrZero(*raw) : 0;
}

} // namespace

TimeSettings TimeSettings::builtFor() {
    TimeSettings s;
    s.timeSeparator = ":";
    s.decimalSeparator = ",";
    s.amDesignator = "dop.";
    s.pmDesignator = "odp.";
    s.hourLeadingZero = 0;
    s.clockType = 1;
    s.markerPosition = 0;
    return s;
}

// With all three numbers 0 this gives "h:mm:ss AMPM". The colons are written as such, whatever
// timeSeparator holds.
std::string TimeSettings::longTimePattern() const {
    std::string pattern;
    if (twelveHour() && markerPosition != 0) {
        pattern += "AMPM ";
    }
    pattern += hourLeadingZero != 0 ? "hh" : "h";
    pattern += ":mm:ss";
    if (twelveHour() && markerPosition == 0) {
        pattern += " AMPM";
    }
    return pattern;
}

TimeSettings readTimeSettings(const LocaleItemReader& reader) {
    const TimeSettings defaults;
    TimeSettings s;
    s.timeSeparator = readChar(reader, LocaleItem::TimeSeparator, defaults.timeSeparator);
    s.decimalSeparator = readChar(reader, LocaleItem::DecimalSeparator, defaults.decimalSeparator);
    s.amDesignator = reader(LocaleItem::AmDesignator).value_or(defaults.amDesignator);
    s.pmDesignator = reader(LocaleItem::PmDesignator).value_or(defaults.pmDesignator);
    s.hourLeadingZero = readInt(reader, LocaleItem::HourLeadingZero);
    s.clockType = readInt(reader, LocaleItem::ClockType);
    s.markerPosition = readInt(reader, LocaleItem::MarkerPosition);
    return s;
}

} // namespace scheduling
