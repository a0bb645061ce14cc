/*
 * Checks how time settings are built from locale texts and how the long time pattern is put
 * together from them. The reading test feeds a map of locale items through a callback and compares
 * the whole resulting struct with an expected one, mostly the defaults with a few fields changed.
 * The pattern test skips the reading and sets the three numeric fields directly.
 */
#include "scheduling/timesettings.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace scheduling;

namespace {

using Items = std::map<LocaleItem, std::string>;

// An item absent from the map reads as nullopt, while one present with an empty text comes back as
// that empty text. The cases depend on the difference: a missing separator gives the default, an
// empty one stays empty.
TimeSettings readFrom(const Items& items) {
    return readTimeSettings([&](LocaleItem item) -> std::optional<std::string> {
        auto it = items.find(item);
        if (it == items.end()) {
            return std::nullopt;
        }
        return it->second;
    });
}

} // namespace

TEST(TimeSettings, ReadingRulesAndDefaults) {
    struct Case {
        const char* name;
        Items items;
        TimeSettings expected;
    };
    TimeSettings defaults; // ":" "." "am" "pm" 0 0 0
    TimeSettings czech = TimeSettings::builtFor();
    TimeSettings emptySeparators = defaults;
    emptySeparators.timeSeparator = "";
    emptySeparators.decimalSeparator = "";
    // Stays equal to the defaults, because "1a" must count as 0 as a whole and not as the 1 it
    // starts with.
    TimeSettings notNumbers = defaults;
    TimeSettings wideSeparator = defaults;
    wideSeparator.timeSeparator = "č";
    TimeSettings markersFirst = defaults;
    markersFirst.amDesignator = "午前";
    markersFirst.pmDesignator = "";
    markersFirst.hourLeadingZero = 1;
    markersFirst.clockType = 1;
    markersFirst.markerPosition = 2;

    using L = LocaleItem;
    const std::vector<Case> cases = {
        {"nothing readable", {}, defaults},
        {"Czech",
         {{L::TimeSeparator, ":"},
          {L::DecimalSeparator, ","},
          {L::AmDesignator, "dop."},
          {L::PmDesignator, "odp."},
          {L::HourLeadingZero, "0"},
          {L::ClockType, "1"},
          {L::MarkerPosition, "0"}},
         czech},
        {"empty separators give no character",
         {{L::TimeSeparator, ""}, {L::DecimalSeparator, ""}},
         emptySeparators},
        {"longer separators give the default",
         {{L::TimeSeparator, "::"}, {L::DecimalSeparator, ".,"}},
         defaults},
        {"one character of several bytes", {{L::TimeSeparator, "č"}}, wideSeparator},
        {"numbers that are not numbers count as 0",
         {{L::HourLeadingZero, "x"}, {L::ClockType, "1a"}, {L::MarkerPosition, ""}},
         notNumbers},
        {"texts and numbers as they stand",
         {{L::AmDesignator, "午前"},
          {L::PmDesignator, ""},
          {L::HourLeadingZero, "1"},
          {L::ClockType, "1"},
          {L::MarkerPosition, "2"}},
         markersFirst},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readFrom(c.items), c.expected) << c.name;
    }
}

TEST(TimeSettings, LongTimePattern) {
    struct Case {
        int leadingZero;
        int clockType;
        int markerPosition;
        const char* pattern;
    };
    // Clock type 0 adds the marker, after the time for position 0 and before it for position 1.
    // With type 1 or 7 it is left out, even at position 1 as in {0, 1, 1}.
    const std::vector<Case> cases = {
        {0, 1, 0, "h:mm:ss"},      {1, 1, 0, "hh:mm:ss"},      {0, 1, 1, "h:mm:ss"},
        {0, 0, 0, "h:mm:ss AMPM"}, {1, 0, 1, "AMPM hh:mm:ss"}, {0, 7, 0, "h:mm:ss"},
    };
    for (const auto& c : cases) {
        TimeSettings s;
        s.hourLeadingZero = c.leadingZero;
        s.clockType = c.clockType;
        s.markerPosition = c.markerPosition;
        EXPECT_EQ(s.longTimePattern(), c.pattern);
    }
}
