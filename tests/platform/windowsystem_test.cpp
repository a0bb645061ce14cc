/*
 * Runs platform::preferredWindowSystem over a table of sessions and compares its answer, "xcb" or
 * an empty string. The rows are built from one GNOME on Wayland environment with a variable or two
 * changed, so a failing row points at what decided it. The function is handed a callback to read
 * variables with, which lets the test answer from a map.
 */
#include "platform/system.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

// Which window system the program asks the toolkit for, by the session's
// variables: XWayland under GNOME on Wayland, else the toolkit's own choice.
TEST(PreferredWindowSystem, XWaylandUnderGnomeOnWaylandOnly) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        const char* expected;
    };
    const std::map<std::string, std::string> gnomeWayland{{"XDG_CURRENT_DESKTOP", "GNOME"},
                                                          {"XDG_SESSION_TYPE", "wayland"},
                                                          {"WAYLAND_DISPLAY", "wayland-0"},
                                                          {"DISPLAY", ":0"}};
    // Works on a copy, so no row sees another's changes. It can overwrite or add a variable but
    // not remove one; rows that need one gone set it to an empty string.
    const auto with = [&](std::map<std::string, std::string> changes) {
        std::map<std::string, std::string> env = gnomeWayland;
        for (const auto& [k, v] : changes) {
            env[k] = v;
        }
        return env;
    };
    // Desktop names match by whole entry of the colon-separated list, whatever their case:
    // "ubuntu:GNOME" and "gnome" give xcb, "NOTGNOME" does not.
    const Case cases[] = {
        {"GNOME on Wayland", gnomeWayland, "xcb"},
        {"Ubuntu's GNOME", with({{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}), "xcb"},
        {"GNOME Classic", with({{"XDG_CURRENT_DESKTOP", "GNOME-Classic:GNOME"}}), "xcb"},
        {"lower case", with({{"XDG_CURRENT_DESKTOP", "gnome"}}), "xcb"},
        {"only the socket says Wayland", with({{"XDG_SESSION_TYPE", ""}}), "xcb"},
        {"only the session type says it", with({{"WAYLAND_DISPLAY", ""}}), "xcb"},
        {"the user named one", with({{"QT_QPA_PLATFORM", "wayland"}}), ""},
        {"no XWayland", with({{"DISPLAY", ""}}), ""},
        {"GNOME on X11", with({{"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", ""}}), ""},
        {"KDE on Wayland", with({{"XDG_CURRENT_DESKTOP", "KDE"}}), ""},
        {"sway", with({{"XDG_CURRENT_DESKTOP", "sway"}}), ""},
        {"a name that only contains it", with({{"XDG_CURRENT_DESKTOP", "NOTGNOME"}}), ""},
        {"no desktop named", with({{"XDG_CURRENT_DESKTOP", ""}}), ""},
    };
    for (const Case& c : cases) {
        // A variable absent from the map reads as an empty string, just like one set to empty.
        const std::string chosen = platform::preferredWindowSystem([&](const char* name) {
            const auto it = c.env.find(name);
            return it == c.env.end() ? std::string() : it->second;
        });
        EXPECT_EQ(chosen, c.expected) << c.name;
    }
}
