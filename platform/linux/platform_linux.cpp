#include "platform.h"

#include "localclock.h"
#include "logindpoweroff.h"

namespace platform {

// No locale items of this kind here: the program's own configuration holds.
void initialise() {
    scheduling::setCurrentTimeSettings(scheduling::TimeSettings::builtFor());
}

void reloadTimeSettings() {}

bool isSettingsChange(const char* /*eventType*/, void* /*message*/) {
    return false;
}

std::unique_ptr<scheduling::Clock> makeClock() {
    return std::make_unique<LocalClock>();
}

std::unique_ptr<scheduling::PowerOff> makePowerOff() {
    return std::make_unique<LogindPowerOff>();
}

} // namespace platform
