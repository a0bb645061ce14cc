/*
 * Writes the tray pictures as PNG files in a hicolor theme tree and later checks whether a
 * complete set is installed. Both directions build their paths with the same helpers, so a change
 * to the naming or folder layout reaches writer and lookup together. Files written under the old
 * layout would then no longer be found.
 */
#include "app/trayicons.h"

#include "zhasnik_config.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

namespace app {

QString trayIconName(std::size_t index) {
    return QStringLiteral(ZHASNIK_APP_ID "-tray-%1").arg(index);
}

QString trayIconFolder(int size, int scale) {
    return scale == 1 ? QStringLiteral("%1x%1").arg(size)
                      : QStringLiteral("%1x%1@%2").arg(size).arg(scale);
}

namespace {

// Where picture `name` of one size lies under a folder of icon themes.
QString trayIconFile(const QString& themes, const QString& name, int size, int scale) {
    return themes + QStringLiteral("/hicolor/") + trayIconFolder(size, scale) +
           QStringLiteral("/apps/") + name + QStringLiteral(".png");
}

} // namespace

bool writeTrayIcons(const std::vector<QIcon>& pictures, const QString& root) {
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        for (const int size : kTrayIconSizes) {
            for (const int scale : {1, 2}) {
                const int side = size * scale;
                // The ratio of 1.0 makes the requested side count in real pixels: size 22 at scale
                // 2 asks for 44 by 44.
                QImage image = pictures[i].pixmap(QSize(side, side), 1.0).toImage();
                // An icon may deliver a smaller pixmap than requested, so it is stretched to match
                // the size its folder's name promises.
                if (image.size() != QSize(side, side)) {
                    image =
                        image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                }
                const QString path = trayIconFile(root, trayIconName(i), size, scale);
                QSaveFile file(path);
                // The folder must exist before the file can be opened. QSaveFile puts the picture
                // in place at commit, so a failure leaves an earlier file at that path intact;
                // pictures already committed in this run remain.
                if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly) ||
                    !image.save(&file, "PNG") || !file.commit()) {
                    return false;
                }
            }
        }
    }
    return true;
}

std::vector<QString> installedTrayIcons(std::size_t count, const QStringList& dataFolders) {
    std::vector<QString> names;
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back(trayIconName(i));
    }
    // A host takes a name from the first folder that has it, at the size
    // nearest to its own: all of them from one folder, or none.
    for (const QString& folder : dataFolders) {
        bool all = true;
        // Stops at the first incomplete picture. Four sizes at two scales make 8 files per
        // picture, so 7 pictures need 56 files in one folder.
        for (std::size_t i = 0; i < count && all; ++i) {
            for (const int size : kTrayIconSizes) {
                for (const int scale : {1, 2}) {
                    all = all && QFileInfo::exists(trayIconFile(folder + QStringLiteral("/icons"),
                                                                names[i], size, scale));
                }
            }
        }
        // With a count of 0 the loop never runs and all stays true, so the count is tested as
        // well.
        if (all && count > 0) {
            return names;
        }
    }
    return {};
}

} // namespace app
