/*
 * Writes the tray pictures as PNG files into a temporary icon theme, then checks them from two
 * sides: the files themselves, and the names a lookup over data folders gives back. Both use the
 * path that fileOf builds, so a change to the folder layout has to be made there too. Each test
 * has its own QTemporaryDir, which removes its files at the end, so the tests need no order.
 */
#include "app/trayicons.h"
#include "ui/components/moonicons.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

// With size 22 and scale 2 the path is theme/hicolor/22x22@2/apps/name.png.
QString fileOf(const QString& theme, int size, int scale, const QString& name) {
    return theme + QStringLiteral("/hicolor/") + app::trayIconFolder(size, scale) +
           QStringLiteral("/apps/") + name + QStringLiteral(".png");
}

} // namespace

TEST(TrayIcons, EveryPictureAtEveryPanelSizeUnderItsName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString theme = dir.filePath(QStringLiteral("share/icons"));
    ASSERT_TRUE(app::writeTrayIcons(ui::moonIcons(), theme));
    // A set drops duplicates, so its size at the end falls short if two pictures share a name.
    std::set<QString> names;
    for (std::size_t i = 0; i < ui::kMoonImageCount; ++i) {
        names.insert(app::trayIconName(i));
        for (const int size : app::kTrayIconSizes) {
            for (const int scale : {1, 2}) {
                const QString file = fileOf(theme, size, scale, app::trayIconName(i));
                const QImage image(file);
                // Size 22 at scale 2 must give 44 by 44 pixels. A missing or unreadable file loads
                // as a null image of size 0 by 0 and fails here.
                EXPECT_EQ(image.size(), QSize(size * scale, size * scale)) << file.toStdString();
                // A picture, not an empty square: the disc's middle is
                // opaque and its corners clear.
                if (!image.isNull()) {
                    EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255)
                        << file.toStdString();
                    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << file.toStdString();
                }
            }
        }
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(ui::kMoonImageCount));
    EXPECT_TRUE(app::trayIconFolder(22, 2) == QStringLiteral("22x22@2"));
}

TEST(TrayIcons, NamedOnlyWhereEveryPictureIsInstalledInOneFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString full = dir.filePath(QStringLiteral("full"));
    const QString partial = dir.filePath(QStringLiteral("partial"));
    // Never created on disk, so it stands for a folder that does not exist.
    const QString empty = dir.filePath(QStringLiteral("empty"));
    // The writer takes the icons folder itself, while the lookup below is given its parent.
    ASSERT_TRUE(app::writeTrayIcons(ui::moonIcons(), full + QStringLiteral("/icons")));
    ASSERT_TRUE(app::writeTrayIcons(ui::moonIcons(), partial + QStringLiteral("/icons")));
    // One size of one picture missing: a host at that size would find none.
    ASSERT_TRUE(
        QFile::remove(fileOf(partial + QStringLiteral("/icons"), 16, 2, app::trayIconName(5))));
    const std::size_t count = ui::kMoonImageCount;
    struct Case {
        QStringList folders;
        bool named;
    };
    // In the second case the complete folder comes last, so the search must go on past the missing
    // and the partial one.
    const Case cases[] = {
        {{full}, true}, {{empty, partial, full}, true}, {{partial}, false}, {{empty}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        const std::vector<QString> names = app::installedTrayIcons(count, c.folders);
        if (c.named) {
            // Stops the test on a wrong count, as front() and back() on an empty vector are
            // undefined.
            ASSERT_EQ(names.size(), count) << c.folders.join(QLatin1Char(':')).toStdString();
            EXPECT_EQ(names.front(), app::trayIconName(0));
            EXPECT_EQ(names.back(), app::trayIconName(count - 1));
        } else {
            EXPECT_TRUE(names.empty()) << c.folders.join(QLatin1Char(':')).toStdString();
        }
    }
    // More pictures than are installed: none named.
    EXPECT_TRUE(app::installedTrayIcons(count + 1, {full}).empty());
}

TEST(TrayIcons, NoneWrittenWhereTheFolderCannotBeMade) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString blocked = dir.filePath(QStringLiteral("file"));
    {
        // Opening for writing creates a plain file, and no folder can be made beneath it.
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(app::writeTrayIcons(ui::moonIcons(), blocked + QStringLiteral("/icons")));
}
