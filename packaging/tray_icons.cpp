// Draws the tray icon's pictures for the install, at every panel size, into
// the hicolor theme under the folder given:
//   tray_icons FOLDER   writes FOLDER/hicolor/SIZE/apps/NAME.png

#include "app/trayicons.h"
#include "ui/components/moonicons.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: tray_icons FOLDER\n", stderr);
        return 2;
    }
    if (!app::writeTrayIcons(ui::moonIcons(), QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "tray_icons: cannot write under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
