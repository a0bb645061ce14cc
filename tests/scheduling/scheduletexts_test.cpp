/*
 * Pins the exact Czech wording of the schedule messages. Moments go in as whole seconds from
 * midnight, and the texts that take one are also given the time settings. The first test checks
 * the wording of a moment by itself, the second the full sentences, some of which embed a moment.
 */
#include "scheduling/scheduletexts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace scheduling;

namespace {

// Nothing is range-checked or wrapped: hms(15, 35, 9) is 54000 + 2100 + 9 = 56109.
constexpr std::int64_t hms(std::int64_t h, std::int64_t m, std::int64_t s = 0) {
    return h * 3600 + m * 60 + s;
}

} // namespace

TEST(ScheduleTexts, TheMomentTakesThePrepositionOfItsHourAndItsSecondsOnlyWhereThereAreAny) {
    // The last two rows lie outside one day and must wrap into it: 126000 reads as 11:00, and -60
    // as 23:59.
    const struct {
        std::int64_t moment;
        const char* text;
    } cases[] = {
        {hms(23, 30), "ve 23:30"},
        {hms(2, 0), "ve 2:00"},
        {hms(3, 15), "ve 3:15"},
        {hms(4, 59), "ve 4:59"},
        {hms(12, 5), "ve 12:05"},
        {hms(13, 0), "ve 13:00"},
        {hms(14, 0), "ve 14:00"},
        {hms(20, 0, 1), "ve 20:00:01"},
        {hms(0, 0, 30), "v 0:00:30"},
        {hms(1, 5), "v 1:05"},
        {hms(5, 0), "v 5:00"},
        {hms(11, 0), "v 11:00"},
        {hms(15, 35, 9), "v 15:35:09"},
        {hms(19, 59, 59), "v 19:59:59"},
        {86'400 + hms(11, 0), "v 11:00"}, // past midnight
        {-60, "ve 23:59"},                // before it
    };
    for (const auto& c : cases) {
        // EXPECT lets the remaining rows run, and the streamed seconds identify a failing one,
        // such as 84600 for 23:30.
        EXPECT_EQ(atMomentText(c.moment, TimeSettings::builtFor()), c.text) << c.moment;
    }
    // Changing a copy shows that the separator comes from the settings passed in, at both places.
    TimeSettings dots = TimeSettings::builtFor();
    dots.timeSeparator = ".";
    EXPECT_EQ(atMomentText(hms(15, 35, 9), dots), "v 15.35.09");
}

TEST(ScheduleTexts, EachLineSaysWhatIsScheduledInTheProgramsWords) {
    const TimeSettings settings = TimeSettings::builtFor();
    // Remaining times are passed as ready text, unlike the moments.
    const struct {
        std::string text;
        const char* expected;
    } cases[] = {
        {sleepHoldText(hms(23, 30), settings), "Čeká na vypnutí počítače ve 23:30"},
        {countdownText(hms(15, 35, 9), "1:30:00", settings),
         "Vypnutí v 15:35:09 (odpočet, zbývá 1:30:00)."},
        {clockTimeText(hms(23, 30), "0:10:00", settings),
         "Vypnutí ve 23:30 (v nastavený čas, zbývá 0:10:00)."},
        {waitingText("Záloha (kopíruje disk)"), "Vypnutí čeká, až skončí Záloha (kopíruje disk)."},
        {pausedCountdownText("0:05:00"), "Odpočet je pozastaven, zbývá 0:05:00."},
        {pausedClockTimeText(hms(2, 0), settings), "Vypnutí ve 2:00 je pozastaveno."},
        {cancelledText(hms(1, 5), settings), "Vypnutí v 1:05 je zrušeno."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }
}
