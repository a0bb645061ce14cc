#pragma once

// What the program says of its schedule, in Czech: to a later start
// (--status, --cancel) and to the desktop that keeps the machine awake for
// it. The state machine decides which; the words are here.

#include "scheduling/timesettings.h"

#include <cstdint>
#include <string>

namespace scheduling {

// What a later start is told once the power-off has been asked for.
inline constexpr const char* kPoweringOffText = "Počítač se už vypíná.";
inline constexpr const char* kTooLateToCancelText =
    "Vypnutí už nelze zrušit: počítač se už vypíná.";
inline constexpr const char* kNotScheduledText = "Vypnutí není naplánováno.";
inline constexpr const char* kWaitingCancelledText = "Čekající vypnutí je zrušeno.";
inline constexpr const char* kPausedCancelledText = "Pozastavené vypnutí je zrušeno.";
inline constexpr const char* kNothingToCancelText = "Nebylo co zrušit: vypnutí není naplánováno.";

// "ve 23:30", "v 1:05:09": a moment (a second of the day) with the
// preposition Czech gives its hour; its seconds only where there are any.
std::string atMomentText(std::int64_t moment, const TimeSettings& settings);

// Why the machine is kept awake, as the desktop shows it: "Čeká na vypnutí
// počítače ve 23:30".
std::string sleepHoldText(std::int64_t moment, const TimeSettings& settings);

// The status lines; `left` is the time still to go, as the panel shows it.
std::string countdownText(std::int64_t moment, const std::string& left,
                          const TimeSettings& settings);
std::string clockTimeText(std::int64_t moment, const std::string& left,
                          const TimeSettings& settings);
// Refused for `blocker` (a program's own words), due once it ends.
std::string waitingText(const std::string& blocker);
std::string pausedCountdownText(const std::string& left);
std::string pausedClockTimeText(std::int64_t moment, const TimeSettings& settings);
// An armed power-off at `moment`, cancelled.
std::string cancelledText(std::int64_t moment, const TimeSettings& settings);

} // namespace scheduling
