#pragma once

// What the user is told of a power-off that would be, or was, refused: the
// system's answer put in the program's own words.

#include "scheduling/ports.h"

#include <optional>
#include <string>

namespace scheduling {

inline constexpr const char* kWillNotPowerOff = "Počítač se v nastavený čas sám nevypne: ";
inline constexpr const char* kPowerOffFailed = "Počítač se nepodařilo vypnout";
inline constexpr const char* kShutdownFailedPrefix = "Shutdown failed with ";
// Refused for another program's inhibitor: what the program does next.
inline constexpr const char* kWaitingFor = "Čeká, až skončí ";
inline constexpr const char* kWillWait = "Zhasník počká, až skončí ";
inline constexpr const char* kThenPowerOff = ", a pak počítač vypne.";

// The program that blocks the power-off and its reason, as the user reads
// them: "Záloha (kopíruje disk)", or "jiný program" where it has no name.
std::string blockerText(const PowerOffReadiness& readiness);

// Why the power-off would be refused, said while armed; nothing where it
// would go through or the system could not tell, so that no doubt is raised
// on a guess.
std::optional<std::string> obstacleText(const PowerOffReadiness& readiness);

// The message of a refused request: the reason in words where the system
// said it, then the system's own terms, for whoever looks into it.
// `found`: what a check made after it found, naming the program that blocks.
std::string refusalText(const PowerOffOutcome& outcome, const PowerOffReadiness& found = {});

} // namespace scheduling
