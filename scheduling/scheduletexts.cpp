/*
 * Builds the Czech sentences for a schedule that is armed, waiting, paused or cancelled. The
 * functions keep no state: they join fixed words with what the caller passes in, and insert the
 * remaining time and the blocker's name unchanged. Those given a moment go through atMomentText,
 * so hour, preposition and separator read alike in all of them.
 */
#include "scheduling/scheduletexts.h"

#include "scheduling/datetime.h"

namespace scheduling {

std::string atMomentText(std::int64_t moment, const TimeSettings& settings) {
    // C++ keeps the dividend's sign in %, so the day is added and the remainder taken again: -60
    // becomes 86340, "ve 23:59".
    const std::int64_t second = ((moment % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
    const std::int64_t hour = second / 3600;
    const std::int64_t minute = second / 60 % 60;
    const std::int64_t seconds = second % 60;
    // Gives a proper digit pair only for 0 to 99, which minutes and seconds stay within.
    auto twoDigits = [](std::int64_t v) {
        return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10);
    };
    // Of the settings only the separator counts: the hour is never padded or turned to a 12-hour
    // clock.
    std::string time = std::to_string(hour) + settings.timeSeparator + twoDigits(minute);
    if (seconds != 0) {
        time += settings.timeSeparator + twoDigits(seconds);
    }
    // "ve" before the hours whose names begin with two consonants (dvě,
    // tři, čtyři, dvanáct, třináct, čtrnáct, dvacet…), "v" before the rest.
    const bool ve = hour == 2 || hour == 3 || hour == 4 || (hour >= 12 && hour <= 14) || hour >= 20;
    return (ve ? "ve " : "v ") + time;
}

std::string sleepHoldText(std::int64_t moment, const TimeSettings& settings) {
    return "Čeká na vypnutí počítače " + atMomentText(moment, settings);
}

std::string countdownText(std::int64_t moment, const std::string& left,
                          const TimeSettings& settings) {
    return "Vypnutí " + atMomentText(moment, settings) + " (odpočet, zbývá " + left + ").";
}

std::string clockTimeText(std::int64_t moment, const std::string& left,
                          const TimeSettings& settings) {
    return "Vypnutí " + atMomentText(moment, settings) + " (v nastavený čas, zbývá " + left + ").";
}

std::string waitingText(const std::string& blocker) {
    return "Vypnutí čeká, až skončí " + blocker + ".";
}

std::string pausedCountdownText(const std::string& left) {
    return "Odpočet je pozastaven, zbývá " + left + ".";
}

std::string pausedClockTimeText(std::int64_t moment, const TimeSettings& settings) {
    return "Vypnutí " + atMomentText(moment, settings) + " je pozastaveno.";
}

std::string cancelledText(std::int64_t moment, const TimeSettings& settings) {
    return "Vypnutí " + atMomentText(moment, settings) + " je zrušeno.";
}

} // namespace scheduling
