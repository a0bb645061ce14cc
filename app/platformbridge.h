#pragma once

#include "ui/components/trayicon.h"
#include "ui/forms/warning.h"

#include <functional>
#include <memory>

namespace app {

// The adapters between the windows and the platform: what the ui asks for in
// its own types, answered by the platform's parts in theirs.

// The platform's own notification-area item as the tray icon's OwnItem; none
// where the platform has no item of its own.
std::unique_ptr<ui::TrayIcon::OwnItem> makeOwnTrayItem(std::function<void()> clicked,
                                                       std::function<void()> hostChanged);

// The warning's notice as the desktop's notification.
ui::PowerOffWarning::WithdrawNotice showDesktopNotice(const ui::PowerOffWarning::Notice& notice,
                                                      ui::PowerOffWarning::Shown shown,
                                                      ui::PowerOffWarning::Invoked invoked);

// Whether anyone can see the desktop, held for as long as the icon wants it.
std::unique_ptr<ui::TrayIcon::Watching> watchSeen(std::function<void(bool seen)> seen);

// Each coming and going of an XEmbed tray; null where nothing tells.
std::unique_ptr<ui::TrayIcon::Watching> watchTray(std::function<void(bool there)> changed);

} // namespace app
