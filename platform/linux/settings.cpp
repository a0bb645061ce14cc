#include "platform/system.h"

namespace platform {

// No locale items of this kind here: the program's own configuration holds.
scheduling::TimeSettings initialise() {
    return scheduling::TimeSettings::builtFor();
}

scheduling::TimeSettings reloadTimeSettings() {
    return scheduling::TimeSettings::builtFor();
}

bool isSettingsChange(const char* /*eventType*/, void* /*message*/) {
    return false;
}

} // namespace platform
