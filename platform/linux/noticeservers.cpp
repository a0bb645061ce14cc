#include "platform/linux/noticeservers.h"

#include <algorithm>
#include <array>

namespace platform {

bool drawsActionButtons(std::string_view serverName) {
    // As each names itself in Debian 12; each draws the actions as buttons.
    static constexpr std::array<std::string_view, 6> kDrawing = {
        "gnome-shell",         // GNOME Shell
        "Plasma",              // KDE Plasma's plasmashell
        "Xfce Notify Daemon",  // xfce4-notifyd
        "lxqt-notificationd",  // LXQt
        "cinnamon",            // Cinnamon
        "Notification Daemon", // GNOME's fallback notification-daemon, MATE's
    };
    // Known not to (they list "actions" all the same): "mako", "dunst";
    // notify-osd lists no actions at all.
    return std::find(kDrawing.begin(), kDrawing.end(), serverName) != kDrawing.end();
}

} // namespace platform
