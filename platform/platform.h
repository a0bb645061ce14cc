#pragma once

// The seam to the operating system. Each system's folder implements it; the
// build picks one.

#include "ports.h"
#include "timesettings.h"

#include <memory>

namespace platform {

// Reads what must be known before any window exists (the locale time
// settings, the kind of system) into the process-wide values.
void initialise();

// The system announced changed regional settings: read them again.
void reloadTimeSettings();

// Whether a native window message announces changed settings (WM_WININICHANGE
// on Windows; there is no such message elsewhere).
bool isSettingsChange(const char* eventType, void* message);

std::unique_ptr<scheduling::Clock> makeClock();

// The one adapter in the program that can power the machine off.
std::unique_ptr<scheduling::PowerOff> makePowerOff();

} // namespace platform
