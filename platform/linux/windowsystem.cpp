/*
 * Judges from environment variables alone whether a window system is named and whether the toolkit
 * should use its xcb plugin; no display is opened here.
 */
#include "platform/system.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>

namespace platform {

bool windowSystemNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return true;
        }
    }
    return false;
}

std::string preferredWindowSystem(const std::function<std::string(const char* name)>& variable) {
    // xcb needs an X server, so without DISPLAY the choice stays with the toolkit.
    if (!variable("QT_QPA_PLATFORM").empty() || variable("DISPLAY").empty()) {
        return {};
    }
    const bool wayland =
        variable("XDG_SESSION_TYPE") == "wayland" || !variable("WAYLAND_DISPLAY").empty();
    // "GNOME", "ubuntu:GNOME", "GNOME-Classic:GNOME": one of its names.
    bool gnome = false;
    const std::string desktops = variable("XDG_CURRENT_DESKTOP");
    std::size_t from = 0;
    while (from <= desktops.size()) {
        // After the last name find() gives npos, capped here to the size. "ubuntu:GNOME" yields 0
        // to 6, then 7 to 12; `from` becomes 13 and the loop ends.
        const std::size_t to = std::min(desktops.find(':', from), desktops.size());
        std::string name = desktops.substr(from, to - from);
        for (char& c : name) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        gnome = gnome || name == "GNOME";
        from = to + 1;
    }
    return gnome && wayland ? "xcb" : "";
}

} // namespace platform
