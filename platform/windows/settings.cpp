/*
 * Reads the locale's time settings and recognises the native message that announces a changed
 * Windows setting.
 */
#include "platform/system.h"

#include "platform/windows/localeitems.h"

#include <windows.h>

#include <cstring>

namespace platform {

scheduling::TimeSettings initialise() {
    return readLocaleTimeSettings();
}

scheduling::TimeSettings reloadTimeSettings() {
    ::SetThreadLocale(LOCALE_USER_DEFAULT);
    return readLocaleTimeSettings();
}

bool isSettingsChange(const char* eventType, void* message) {
    // The cast below is valid only for this event type, for which Qt passes a MSG.
    if (eventType == nullptr || message == nullptr ||
        std::strcmp(eventType, "windows_generic_MSG") != 0) {
        return false;
    }
    return static_cast<const MSG*>(message)->message == WM_WININICHANGE;
}

} // namespace platform
