/*
 * Turns time values into text and text into time values. Both directions work in whole
 * milliseconds: EncodeTime divides a checked count by the length of a day, and TimeOfDayMs rounds
 * a value back to such a count, so the inexact fractions of a double do not show. FormatTime walks
 * a pattern over the decoded fields, while ParseTime runs a TimeScanner once over the text and
 * throws when it finds no time. Both take separators and markers from the caller's TimeSettings.
 */
#include "scheduling/datetime.h"

#include "scheduling/errors.h"

#include <cctype>
#include <cmath>
#include <optional>

namespace scheduling {

TDateTime EncodeTime(std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                     std::uint16_t millisecond) {
    if (hour >= 24 || minute >= 60 || second >= 60 || millisecond >= 1000) {
        throw EConvertError(kInvalidTimeEncode);
    }
    // Example: 6:00 gives 21,600,000 of 86,400,000 ms, that is 0.25.
    const std::int64_t n = std::int64_t{hour} * 3'600'000 + std::int64_t{minute} * 60'000 +
                           std::int64_t{second} * 1'000 + millisecond;
    return static_cast<double>(n) / static_cast<double>(kMsPerDay);
}

std::int64_t TimeOfDayMs(TDateTime value) {
    // nearbyint rounds an exact half to the even neighbour in the default mode.
    const double ms = std::nearbyint(value * static_cast<double>(kMsPerDay));
    // Converting NaN or infinity to an integer would be undefined.
    if (!std::isfinite(ms)) {
        return 0; // no time of day to speak of; never a value the program makes
    }
    // fmod drops whole days and fabs the sign: -1.25 is -108,000,000 ms, which leaves -21,600,000
    // and reads as 6:00. A value that rounds up to a full day becomes midnight, not 24:00.
    return static_cast<std::int64_t>(std::fabs(std::fmod(ms, static_cast<double>(kMsPerDay))));
}

TimeFields DecodeTime(TDateTime value) {
    // Example: 45,296,789 ms is 754 minutes and 56,789 ms, which gives 12:34:56.789.
    const std::int64_t ms = TimeOfDayMs(value);
    const std::int64_t minutes = ms / 60'000;
    const std::int64_t rest = ms % 60'000;
    TimeFields f;
    f.hour = static_cast<std::uint16_t>(minutes / 60);
    f.minute = static_cast<std::uint16_t>(minutes % 60);
    f.second = static_cast<std::uint16_t>(rest / 1'000);
    f.millisecond = static_cast<std::uint16_t>(rest % 1'000);
    return f;
}

TDateTime OneSecond() {
    return EncodeTime(0, 0, 1, 0);
}

namespace {

bool startsWithIgnoreCase(const std::string& text, std::size_t pos, const std::string& what) {
    // pos must not exceed text.size(), or the unsigned subtraction wraps. An empty `what` never
    // matches, so an empty designator consumes nothing.
    if (what.empty() || text.size() - pos < what.size()) {
        return false;
    }
    for (std::size_t i = 0; i < what.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[pos + i])) !=
            std::tolower(static_cast<unsigned char>(what[i]))) {
            return false;
        }
    }
    return true;
}

bool isLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

void appendNumber(std::string& out, unsigned value, bool twoDigits) {
    if (twoDigits && value < 10) {
        out += '0';
    }
    out += std::to_string(value);
}

// Cut to the length limit without splitting a multi-byte character.
void truncateFormatted(std::string& out) {
    if (out.size() <= kMaxFormattedLength) {
        return;
    }
    std::size_t cut = kMaxFormattedLength;
    // out[cut] is the first byte to go; a continuation byte there means its character began
    // earlier, so a two-byte one at 255 and 256 moves the cut to 255.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    out.resize(cut);
}

} // namespace

std::string FormatTime(const std::string& pattern, TDateTime value, const TimeSettings& settings) {
    const TimeFields f = DecodeTime(value);
    bool twelveHour = false;
    // The marker may follow the hour, so it must be found before any hour is written.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (startsWithIgnoreCase(pattern, i, "AMPM")) {
            twelveHour = true;
            break;
        }
    }
    unsigned hour = f.hour;
    if (twelveHour) {
        // Hours 0 and 12 show as 12, and 13 as 1.
        hour = hour % 12 == 0 ? 12 : hour % 12;
    }

    std::string out;
    char lastLetter = 0; // lower-case, to tell minutes ("mm" after an hour) apart
    std::size_t i = 0;
    // Stops once the text is past the limit, which still leaves truncateFormatted a byte to look
    // at beyond the cut.
    while (i < pattern.size() && out.size() <= kMaxFormattedLength) {
        const char c = pattern[i];
        if (startsWithIgnoreCase(pattern, i, "AMPM")) {
            // Tests f.hour, since `hour` may already be reduced to 1..12.
            out += f.hour < 12 ? settings.amDesignator : settings.pmDesignator;
            lastLetter = 'a';
            i += 4;
            continue;
        }
        if (c == ':') {
            out += settings.timeSeparator;
            ++i;
            continue;
        }
        if (!isLetter(c)) {
            out += c;
            ++i;
            continue;
        }
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) {
            ++run;
        }
        // Case is folded, so "HH" and "hh" mean the same; only AMPM selects twelve hours.
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool two = run >= 2;
        switch (lower) {
        case 'h':
            appendNumber(out, hour, two);
            break;
        case 'n':
            appendNumber(out, f.minute, two);
            break;
        case 'm':
            if (lastLetter == 'h') {
                appendNumber(out, f.minute, two);
            } else {
                // Only minutes are known here: other uses of "m" stay as written.
                out.append(pattern, i, run);
            }
            break;
        case 's':
            appendNumber(out, f.second, two);
            break;
        default:
            out.append(pattern, i, run);
            break;
        }
        // Separators do not reset it, so "h:mm" gives minutes, while the second "mm" in "h:mm:mm"
        // is copied as written.
        lastLetter = lower;
        i += run;
    }
    truncateFormatted(out);
    return out;
}

std::string ClockText(TDateTime value, const TimeSettings& settings) {
    // Without AMPM the hour runs from 0 to 23, and a single "h" leaves it unpadded, as in 9:05:07.
    return FormatTime("h:nn:ss", value, settings);
}

std::string LongTimeText(TDateTime value, const TimeSettings& settings) {
    return FormatTime(settings.longTimePattern(), value, settings);
}

namespace {

// Accepts an hour, then optionally minutes, seconds and milliseconds, with a marker before or
// after and blanks between the parts. pos_ only moves forward, so one scanner serves one scan. It
// holds references, so the text and settings must outlive it.
class TimeScanner {
public:
    TimeScanner(const std::string& text, const TimeSettings& settings)
        : text_(text), settings_(settings) {}

    std::optional<TDateTime> scan() {
        std::optional<int> base = scanMarker();
        int hour = 0;
        int minute = 0;
        int second = 0;
        int millisecond = 0;
        if (!scanNumber(hour)) {
            return std::nullopt;
        }
        if (scanSeparator(settings_.timeSeparator)) {
            if (!scanNumber(minute)) {
                return std::nullopt;
            }
            if (scanSeparator(settings_.timeSeparator)) {
                if (!scanNumber(second)) {
                    return std::nullopt;
                }
                // The digits are a count of milliseconds, not a decimal fraction: with "." as
                // separator, ".5" is 5 ms.
                if (scanSeparator(settings_.decimalSeparator) && !scanNumber(millisecond)) {
                    return std::nullopt;
                }
            }
        }
        // A marker counts on one side only; a second one is left over and fails the end check.
        if (!base) {
            base = scanMarker();
        }
        // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13; with a marker, hour 0 or above 12
        // is refused.
        if (base) {
            if (hour == 0 || hour > 12) {
                return std::nullopt;
            }
            if (hour == 12) {
                hour = 0;
            }
            hour += *base;
        }
        skipBlanks();
        // Checked before the casts to 16 bits, and so that a bad field gives no result instead of
        // EncodeTime's exception.
        if (hour >= 24 || minute >= 60 || second >= 60 || millisecond >= 1000) {
            return std::nullopt;
        }
        if (pos_ != text_.size()) {
            return std::nullopt;
        }
        return EncodeTime(static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute),
                          static_cast<std::uint16_t>(second),
                          static_cast<std::uint16_t>(millisecond));
    }

private:
    void skipBlanks() {
        while (pos_ < text_.size() && text_[pos_] == ' ') {
            ++pos_;
        }
    }

    // The marker's hour base (0 or 12), consuming it and the blanks after it.
    std::optional<int> scanMarker() {
        skipBlanks();
        std::optional<int> base;
        if (consume(settings_.amDesignator) || consume("AM")) {
            base = 0;
        } else if (consume(settings_.pmDesignator) || consume("PM")) {
            base = 12;
        }
        if (base) {
            skipBlanks();
        }
        return base;
    }

    bool consume(const std::string& what) {
        if (startsWithIgnoreCase(text_, pos_, what)) {
            pos_ += what.size();
            return true;
        }
        return false;
    }

    bool scanSeparator(const std::string& separator) {
        skipBlanks();
        if (!separator.empty() && text_.compare(pos_, separator.size(), separator) == 0) {
            pos_ += separator.size();
            return true;
        }
        return false;
    }

    bool scanNumber(int& value) {
        skipBlanks();
        const std::size_t start = pos_;
        value = 0;
        // Stopping at 1000 keeps value at 9999 or less, so it cannot overflow, and a value that
        // large is out of range for every field anyway.
        while (pos_ < text_.size() && value < 1000 &&
               std::isdigit(static_cast<unsigned char>(text_[pos_])) != 0) {
            value = value * 10 + (text_[pos_] - '0');
            ++pos_;
        }
        return pos_ > start;
    }

    const std::string& text_;
    const TimeSettings& settings_;
    std::size_t pos_ = 0;
};

} // namespace

TDateTime ParseTime(const std::string& text, const TimeSettings& settings) {
    if (auto value = TimeScanner(text, settings).scan()) {
        return *value;
    }
    throw EConvertError("'" + text + "' is not a valid time");
}

} // namespace scheduling
