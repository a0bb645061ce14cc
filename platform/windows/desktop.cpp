#include "platform/desktop.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

// The balloon of the notification area is the notice here: the caller shows
// it through the tray icon.
WithdrawNotice showDesktopNotice(const DesktopNotice& /*notice*/, NoticeShown shown,
                                 std::function<void(scheduling::WarningChoice)> /*invoked*/) {
    shown(false, false);
    return [] {};
}

// The shell's notification area, through the toolkit: it is asked in the
// process itself, and nothing of it waits on another program.
std::unique_ptr<TrayItem> makeTrayItem(const std::string& /*id*/, const std::string& /*title*/,
                                       std::function<void()> /*activated*/,
                                       std::function<void()> /*hostChanged*/) {
    return nullptr;
}

} // namespace platform
