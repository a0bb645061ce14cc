#pragma once

// The tray icon's pictures by name in the desktop's icon theme, installed
// with the program at the common panel sizes: a host that loads an item's
// icon by name draws it sharp at its own size, and each step names a
// picture. Installed rather than written at run time: a host looks a name
// up in the icon theme it already has, while a folder of the program's own
// (the protocol's IconThemePath) made XFCE's panel build a theme anew at
// every step, three times its cost for the pixels.

#include <QIcon>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

namespace app {

// The sizes each picture is drawn at, each also at twice that for a doubled
// screen.
inline constexpr int kTrayIconSizes[] = {16, 22, 24, 32};

// Picture `index`'s name in the theme.
QString trayIconName(std::size_t index);

// The folder of one size under a theme: "22x22" or "22x22@2".
QString trayIconFolder(int size, int scale);

// Writes each picture under `root`/hicolor at every size (the build does,
// for the install). False where it could not.
bool writeTrayIcons(const std::vector<QIcon>& pictures, const QString& root);

// The names of `count` pictures where every one is installed at every size
// in the hicolor theme of one of `dataFolders` (the desktop's data folders,
// in the order a host searches them); none otherwise, and a host gets the
// pixels alone.
std::vector<QString> installedTrayIcons(std::size_t count, const QStringList& dataFolders);

} // namespace app
