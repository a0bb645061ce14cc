#include "platform.h"

#include "localeitems.h"
#include "win32api.h"

#include <windows.h>

#include <cstring>

namespace platform {

namespace {

scheduling::win32::Dword platformId = 0;

class LocalClock : public scheduling::Clock {
public:
    scheduling::TDateTime timeOfDay() override {
        SYSTEMTIME now{};
        ::GetLocalTime(&now);
        return scheduling::EncodeTime(now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    }
};

class Win32PowerOff : public scheduling::PowerOff {
public:
    Win32PowerOff() : algorithm_(api_, platformId) {}
    scheduling::PowerOffOutcome request() override { return algorithm_.request(); }

private:
    Win32Api api_;
    scheduling::WindowsPowerOff algorithm_;
};

} // namespace

void initialise() {
    platformId = queryPlatformId();
    scheduling::setCurrentTimeSettings(readLocaleTimeSettings());
}

void reloadTimeSettings() {
    ::SetThreadLocale(LOCALE_USER_DEFAULT);
    scheduling::setCurrentTimeSettings(readLocaleTimeSettings());
}

bool isSettingsChange(const char* eventType, void* message) {
    if (eventType == nullptr || message == nullptr ||
        std::strcmp(eventType, "windows_generic_MSG") != 0) {
        return false;
    }
    return static_cast<const MSG*>(message)->message == WM_WININICHANGE;
}

std::unique_ptr<scheduling::Clock> makeClock() {
    return std::make_unique<LocalClock>();
}

std::unique_ptr<scheduling::PowerOff> makePowerOff() {
    return std::make_unique<Win32PowerOff>();
}

} // namespace platform
