#include "platform/linux/noticeservers.h"

#include <gtest/gtest.h>

// The names the services give in GetServerInformation, as Debian 12's
// own answer (or ship in their code); a service not known is not trusted
// to draw the buttons.
TEST(NoticeServers, OnlyTheServicesKnownToDrawButtonsAreTrustedWithThem) {
    const struct {
        const char* name;
        bool draws;
    } cases[] = {
        {"gnome-shell", true},
        {"Plasma", true},
        {"Xfce Notify Daemon", true},
        {"lxqt-notificationd", true},
        {"cinnamon", true},
        {"Notification Daemon", true},
        {"mako", false},
        {"dunst", false},
        {"notify-osd", false},
        {"mock-notify", false},
        {"", false},
        {"GNOME Shell", false}, // not the name it gives
        {"xfce notify daemon", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::drawsActionButtons(c.name), c.draws) << c.name;
    }
}
