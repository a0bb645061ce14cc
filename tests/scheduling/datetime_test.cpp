/*
 * Pins down how a time of day is encoded as a fraction of a day, split into fields, written as
 * text and read back. Small builders return a fresh TimeSettings by value, and the tests pass it
 * to the formatting and parsing calls, so a change made for one case does not leak into another.
 * Times are compared as exact doubles: parsing a text must give the very value that encoding its
 * fields gives. Refused input is checked by the whole error message.
 */
#include "scheduling/datetime.h"
#include "scheduling/errors.h"

#include "tests/common/testkit.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace scheduling;

namespace {

using testkit::at;

TimeSettings builtFor() {
    return TimeSettings::builtFor();
}

// Only LongTimeText follows this setting: 9:05:07 becomes "09:05:07" there, while ClockText still
// gives "9:05:07".
TimeSettings leadingZero() {
    TimeSettings s = builtFor();
    s.hourLeadingZero = 1;
    return s;
}

// Starts from the default settings, not from builtFor(). Position 0 puts the designator after the
// time ("9:05:07 pm"), 1 before it ("am 11:59:59").
TimeSettings twelveHour(int markerPosition) {
    TimeSettings s;
    s.clockType = 0;
    s.markerPosition = markerPosition;
    s.amDesignator = "am";
    s.pmDesignator = "pm";
    return s;
}

TimeSettings separator(const std::string& sep) {
    TimeSettings s = builtFor();
    s.timeSeparator = sep;
    return s;
}

std::string convertMessage(const std::function<void()>& f) {
    return testkit::messageOf<EConvertError>(f);
}

} // namespace

// Exact equality holds because both operands are whole numbers a double can represent, leaving a
// single rounding in the division. Each refused row has one field just past its last valid value.
TEST(EncodeTime, AcceptsLastMillisecondOfTheDayAndRefusesFieldsOutOfRange) {
    EXPECT_EQ(at(23, 59, 59, 999), 86'399'999.0 / 86'400'000.0);
    EXPECT_EQ(at(0, 0, 0), 0.0);
    const std::vector<std::vector<int>> invalid = {
        {24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}};
    for (const auto& f : invalid) {
        EXPECT_EQ(convertMessage([&] { at(f[0], f[1], f[2], f[3]); }),
                  "Invalid argument to time encode");
    }
}

TEST(EncodeTime, OneSecondStepIsTheDoubleNearestToOneDaySecond) {
    EXPECT_EQ(OneSecond(), 1.1574074074074073e-05);
    EXPECT_EQ(ParseTime("00:00:01", builtFor()), OneSecond());
    EXPECT_EQ(ParseTime("00:00:00", builtFor()), 0.0);
}

// Whole days are dropped, so 37675.5 is noon, and the sign is ignored: -1.25 leaves a quarter of a
// day, 6:00. Values with no usable time give all zeros.
TEST(DecodeTime, RoundsToTheMillisecondAndUsesTheMagnitudeOfNegativeValues) {
    struct Case {
        TDateTime value;
        TimeFields expected;
    };
    // One millisecond as a fraction of a day; 0.4 and 0.6 of it fall on either side of the
    // rounding point.
    const double ms = 1.0 / 86'400'000.0;
    const std::vector<Case> cases = {
        {at(9, 5, 7, 999), {9, 5, 7, 999}},
        {at(14, 0, 0) - 0.4 * ms, {14, 0, 0, 0}}, // less than half a ms below: that second
        {at(14, 0, 0) - 0.6 * ms, {13, 59, 59, 999}},
        {-1.25, {6, 0, 0, 0}},
        {37675.5, {12, 0, 0, 0}},
        {37675.0 + at(1, 30, 0), {1, 30, 0, 0}},
        // Not values the program makes, but no undefined behaviour either.
        {std::numeric_limits<double>::quiet_NaN(), {0, 0, 0, 0}},
        {-std::numeric_limits<double>::infinity(), {0, 0, 0, 0}},
        {1e305, {0, 0, 0, 0}}, // overflows to infinity in milliseconds
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeTime(c.value), c.expected) << c.value;
    }
}

// ClockText stays on the 24-hour clock without a leading zero in every row and takes just the
// separator from the settings; LongTimeText also follows the clock type, designators and leading
// zero. Milliseconds are cut, not rounded: 9:05:07.999 still reads "9:05:07".
TEST(FormatTime, ClockAndLongTimeTexts) {
    struct Case {
        TimeSettings settings;
        TDateTime value;
        std::string clock;
        std::string longTime;
    };
    const std::vector<Case> cases = {
        {builtFor(), 0.0, "0:00:00", "0:00:00"},
        {builtFor(), at(9, 5, 7, 999), "9:05:07", "9:05:07"},
        {builtFor(), at(23, 59, 59, 999), "23:59:59", "23:59:59"},
        {builtFor(), 37675.0 + at(1, 30, 0), "1:30:00", "1:30:00"},
        {leadingZero(), at(9, 5, 7), "9:05:07", "09:05:07"},
        {leadingZero(), at(10, 0, 0), "10:00:00", "10:00:00"},
        {twelveHour(0), 0.0, "0:00:00", "12:00:00 am"},
        {twelveHour(0), at(21, 5, 7), "21:05:07", "9:05:07 pm"},
        {twelveHour(0), at(12, 0, 0), "12:00:00", "12:00:00 pm"},
        {twelveHour(1), at(11, 59, 59), "11:59:59", "am 11:59:59"},
        {separator("."), 0.0, "0.00.00", "0.00.00"},
        {separator(""), at(9, 5, 7), "90507", "90507"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClockText(c.value, c.settings), c.clock) << c.value;
        EXPECT_EQ(LongTimeText(c.value, c.settings), c.longTime) << c.value;
    }
}

TEST(FormatTime, LongTimeTextEqualsClockTextForEverySecondInTheBuiltForConfiguration) {
    const TimeSettings s = builtFor();
    for (int second = 0; second < 86'400; ++second) {
        // Half a second is added so that a text rounded up to the next second would show. Second
        // 43,201 becomes 12:00:01.500.
        const TDateTime v = at(second / 3600, second / 60 % 60, second % 60, 500);
        ASSERT_EQ(LongTimeText(v, s), ClockText(v, s)) << second;
    }
}

// The pattern chooses the clock, not the settings: with twelveHour(0) a plain "h" still gives 19,
// and AMPM in the pattern turns it into 7. A change of case starts a new piece, so "hH" prints the
// hour twice. "mm" means minutes after an hour, but stands as plain text on its own.
TEST(FormatTime, PatternPieces) {
    struct Case {
        std::string pattern;
        std::string expected;
    };
    // 7:08:09 pm
    const std::vector<Case> cases = {
        {"h:n:s", "19:8:9"}, {"hhh:nn:ss", "19:08:09"}, {"H:MM:SS", "19:08:09"},
        {"h mm", "19 08"},   {"AMPM h:mm", "pm 7:08"},  {"ampm hh", "pm 07"},
        {"h hH", "19 1919"}, {"x-y z", "x-y z"},        {"mm", "mm"},
    };
    const TDateTime v = at(19, 8, 9);
    for (const auto& c : cases) {
        EXPECT_EQ(FormatTime(c.pattern, v, twelveHour(0)), c.expected) << c.pattern;
    }
}

// The limit counts bytes and holds for designators and literal text alike. In the last case 255
// letters plus the two bytes of "č" would make 257, so the whole character is dropped and 255
// remain.
TEST(FormatTime, OutputIsCutAt256Characters) {
    TimeSettings s = builtFor();
    s.amDesignator = std::string(300, 'a');
    EXPECT_EQ(FormatTime("AMPM", 0.0, s).size(), 256u);
    EXPECT_EQ(FormatTime(std::string(300, '-'), 0.0, s), std::string(256, '-'));
    s.amDesignator = std::string(255, 'a') + "č";
    EXPECT_EQ(FormatTime("AMPM", 0.0, s), std::string(255, 'a')); // no half character
}

// AM and PM are understood beside the configured designators, in either case and on either side of
// the time. Fields left out count as zero, and 12 AM is midnight.
TEST(ParseTime, AcceptedTexts) {
    struct Case {
        std::string text;
        TDateTime expected;
    };
    const TimeSettings s = builtFor(); // designators "dop." and "odp."
    const std::vector<Case> cases = {
        {"9", at(9, 0, 0)},
        {"9:05", at(9, 5, 0)},
        {"  9 : 05 : 07  ", at(9, 5, 7)},
        {"23:59:59,999", at(23, 59, 59, 999)},
        {"0:00:00", 0.0},
        {"PM 1:00", at(13, 0, 0)},
        {"pm1:00", at(13, 0, 0)},
        {"12:00:00 AM", 0.0},
        {"12:00:00 odp.", at(12, 0, 0)},
        {"DOP. 11:15", at(11, 15, 0)},
        {"0009:05", at(9, 5, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseTime(c.text, s), c.expected) << c.text;
    }
}

// With a designator the hour must be 1 to 12, so "0 PM" and "13:00 PM" fail. A separator must be
// followed by digits, and "9.05" fails because this configuration separates with a colon. The
// message quotes the text as given, blanks included.
TEST(ParseTime, RejectedTextsNameTheText) {
    const std::vector<std::string> texts = {
        "",        "   ",        "9:",       "9:05:",      "9:05:07,", "9:05:07x",
        "x9",      "0 PM",       "13:00 PM", "AM 0:30",    "24:00:00", "9:60",
        "9:05:60", "1:2:3,1000", "12345",    "9:05 PM PM", "9.05",     ":05",
    };
    for (const auto& text : texts) {
        EXPECT_EQ(convertMessage([&] { ParseTime(text, builtFor()); }),
                  "'" + text + "' is not a valid time")
            << text;
    }
}

TEST(ParseTime, UsesTheConfiguredSeparators) {
    // Changing the separator replaces the colon rather than adding to it, so even midnight written
    // with colons is refused below.
    EXPECT_EQ(ParseTime("9.05.07", separator(".")), at(9, 5, 7));
    EXPECT_EQ(convertMessage([] { ParseTime("00:00:00", separator(".")); }),
              "'00:00:00' is not a valid time");
    EXPECT_EQ(convertMessage([] { ParseTime("00:00:01", separator(".")); }),
              "'00:00:01' is not a valid time");
    TimeSettings defaults; // "." as the decimal separator
    EXPECT_EQ(ParseTime("1:02:03.004", defaults), at(1, 2, 3, 4));
    // An empty separator never matches: only a lone hour can be read.
    EXPECT_EQ(ParseTime("9", separator("")), at(9, 0, 0));
}

// Text must be read with the settings that wrote it, since separator and designators come from
// there. Whole seconds are used because the text carries no milliseconds. The step of 7 shares no
// factor with 60, so every seconds value still turns up while the loop stays short.
TEST(ParseTime, RoundTripsEveryLongTimeText) {
    const std::vector<TimeSettings> all = {builtFor(), leadingZero(), twelveHour(0), twelveHour(1),
                                           separator(".")};
    for (const auto& s : all) {
        for (int second = 0; second < 86'400; second += 7) {
            const TDateTime v = at(second / 3600, second / 60 % 60, second % 60);
            ASSERT_EQ(ParseTime(LongTimeText(v, s), s), v) << LongTimeText(v, s);
        }
    }
}
