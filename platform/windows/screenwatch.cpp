#include "platform/desktop.h"

#include <QTimer>

#include <windows.h>

#include <atomic>
#include <cstring>

namespace platform {

namespace {

// The display's power state as the system last told it (0 off, 1 on,
// 2 dimmed), from a callback on one of the system's threads.
std::atomic<DWORD> displayState{1};

ULONG CALLBACK displayStateChanged(PVOID /*context*/, ULONG type, PVOID setting) {
    const auto* change = static_cast<const POWERBROADCAST_SETTING*>(setting);
    if (type == PBT_POWERSETTINGCHANGE && change != nullptr &&
        IsEqualGUID(change->PowerSetting, GUID_CONSOLE_DISPLAY_STATE) &&
        change->DataLength >= sizeof(DWORD)) {
        DWORD state = 1;
        std::memcpy(&state, change->Data, sizeof state);
        displayState.store(state);
    }
    return 0;
}

// The display's power is told through powrprof's callback, which Windows 8
// brought and MinGW's headers do not declare: looked up, from the system's
// own folder, and registered once for the process's life.
void followDisplayState() {
    static const bool registered = [] {
        struct SubscribeParameters {
            ULONG(CALLBACK* callback)(PVOID, ULONG, PVOID);
            PVOID context;
        };
        using Register = DWORD(WINAPI*)(const GUID*, DWORD, HANDLE, PVOID*);
        constexpr DWORD kNotifyCallback = 2; // DEVICE_NOTIFY_CALLBACK
        HMODULE powrprof = ::LoadLibraryExW(L"powrprof.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (powrprof == nullptr) {
            return false;
        }
        const auto registerNotification = reinterpret_cast<Register>(reinterpret_cast<void*>(
            ::GetProcAddress(powrprof, "PowerSettingRegisterNotification")));
        static SubscribeParameters parameters{&displayStateChanged, nullptr};
        PVOID handle = nullptr;
        return registerNotification != nullptr &&
               registerNotification(&GUID_CONSOLE_DISPLAY_STATE, kNotifyCallback, &parameters,
                                    &handle) == ERROR_SUCCESS;
    }();
    (void)registered;
}

// The screen saver running, or the display off (which a locked console
// comes to after a minute). Nothing less certain: a picture that stands
// still where the user can see it would be worse than one that moves unseen.
bool screenCovered() {
    BOOL saverRunning = FALSE;
    if (::SystemParametersInfoW(SPI_GETSCREENSAVERRUNNING, 0, &saverRunning, 0) && saverRunning) {
        return true;
    }
    return displayState.load() == 0;
}

// Asked this often while the screen shows; more often while it does not,
// so that the pictures move again as soon as the screen is back.
constexpr int kAskWhileSeenMs = 1000;
constexpr int kAskWhileUnseenMs = 500;

class ScreenWatch : public ScreenWatching {
public:
    explicit ScreenWatch(std::function<void(bool)> seen) : seen_(std::move(seen)) {
        followDisplayState();
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            const bool seen = !screenCovered();
            poll_.setInterval(seen ? kAskWhileSeenMs : kAskWhileUnseenMs);
            if (seen != told_) {
                told_ = seen;
                seen_(seen);
            }
        });
        poll_.start(kAskWhileSeenMs);
    }

private:
    std::function<void(bool)> seen_;
    QTimer poll_;
    bool told_ = true;
};

} // namespace

std::unique_ptr<ScreenWatching> watchScreen(std::function<void(bool seen)> seen) {
    return std::make_unique<ScreenWatch>(std::move(seen));
}

std::unique_ptr<TrayWatching> watchToolkitTray(std::function<void(bool)> /*changed*/) {
    return nullptr; // the toolkit's icon follows a restarted taskbar itself
}

} // namespace platform
