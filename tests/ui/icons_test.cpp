/*
 * Tests the drawn moon pictures by reading their pixels, and the application style's standard
 * icons by comparing them with Qt's own "Windows" style. Most moon tests render a phase and count
 * pixels of an exact colour, so a blended edge pixel counts for nothing. The contrast test instead
 * lays the picture on an opaque panel and measures lightness. The icon test reads
 * QApplication::style(), so the application must exist, with its style set, before it runs.
 */
#include "ui/components/moonicons.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Equality of QColor includes alpha, so a fully transparent pixel is not taken for the opaque
// black of the rim.
int count(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixelColor(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

// Lit pixels in the left and right halves.
std::pair<int, int> litHalves(const QImage& image, const QColor& lit) {
    int left = 0;
    int right = 0;
    // The bounds are fixed, so the image must be at least 16 by 16. Columns 0 to 7 count as left,
    // 8 to 15 as right.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (image.pixelColor(x, y) == lit) {
                (x < 8 ? left : right) += 1;
            }
        }
    }
    return {left, right};
}

} // namespace

TEST(MoonIcons, SharedOutlineWithTransparentCorners) {
    for (int phase = 0; phase < ui::kMoonImageCount; ++phase) {
        const QImage image = ui::moonImage(phase);
        // An assertion, not an expectation: the corner reads at 15 below would be out of range on
        // a smaller image.
        ASSERT_EQ(image.size(), QSize(16, 16));
        for (QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15)}) {
            EXPECT_EQ(image.pixelColor(corner).alpha(), 0) << phase;
        }
        EXPECT_GT(count(image, QColor(0, 0, 0)), 20) << phase;         // the rim
        EXPECT_GT(count(image, QColor(0x84, 0x84, 0x84)), 0) << phase; // the shadow
    }
}

// Down the middle column from the top, the picture laid on a panel: the
// outline must stand out on a dark panel (a light halo) as on a light one
// (the black rim), at every size a tray asks for.
TEST(MoonIcons, TheOutlineShowsOnADarkPanelAsOnALightOne) {
    const auto lightness = [](const QColor& c) { return c.lightness(); };
    for (int size : {16, 22, 24, 32}) {
        for (int phase = 0; phase < ui::kMoonImageCount; ++phase) {
            const QImage picture = ui::moonImage(phase, size);
            for (const QColor panel : {QColor(0x2B, 0x2B, 0x2B), QColor(0xF0, 0xF0, 0xF0)}) {
                QImage laid(picture.size(), QImage::Format_RGB32);
                laid.fill(panel);
                // The painter is a temporary and ends with this statement, so the pixels can be
                // read straight afterwards.
                QPainter(&laid).drawImage(0, 0, picture);
                int strongest = 0;
                // Only the top quarter is searched, 4 rows at size 16 and 8 at size 32, so that
                // contrast further down the disc cannot stand in for the outline.
                for (int y = 0; y < size / 4; ++y) {
                    const int contrast =
                        std::abs(lightness(laid.pixelColor(size / 2, y)) - lightness(panel));
                    strongest = std::max(strongest, contrast);
                }
                // The dark panel's lightness is 43, so only a pixel of 163 or more passes there.
                // The light panel's is 240, so it takes one of 120 or less.
                EXPECT_GE(strongest, 120) << "size " << size << ", phase " << phase << ", panel "
                                          << panel.name().toStdString();
            }
        }
    }
}

TEST(MoonIcons, PhasesLightTheDiscLikeTheMoon) {
    const QColor yellow(0xFF, 0xFF, 0x00);
    const QColor pale(0xFF, 0xFF, 0x84);
    struct Case {
        int phase;
        QColor lit;
        bool leftLit, rightLit, leftMore;
    };
    EXPECT_EQ(count(ui::moonImage(0), yellow) + count(ui::moonImage(0), pale), 0);
    // A half marked unlit must hold not one pixel of the colour. The leftMore value is compared
    // only when both halves are lit and the phase is not 3, which leaves phase 4.
    const std::vector<Case> cases = {
        {1, yellow, false, true, false}, {2, yellow, false, true, false},
        {3, pale, true, true, false},    {4, yellow, true, true, true},
        {5, yellow, true, false, true},  {6, yellow, true, false, true},
    };
    for (const auto& c : cases) {
        const auto [left, right] = litHalves(ui::moonImage(c.phase), c.lit);
        EXPECT_EQ(left > 0, c.leftLit) << c.phase;
        EXPECT_EQ(right > 0, c.rightLit) << c.phase;
        if (c.leftLit && c.rightLit && c.phase != 3) {
            EXPECT_EQ(left > right, c.leftMore) << c.phase;
        }
    }
    // Crescents are thinner than halves.
    EXPECT_LT(count(ui::moonImage(1), yellow), count(ui::moonImage(2), yellow));
    EXPECT_LT(count(ui::moonImage(6), yellow), count(ui::moonImage(5), yellow));
}

TEST(MoonIcons, DrawnAtTheDevicePixelRatio) {
    // A 16 px picture at ratio 2.0 holds 32 by 32 real pixels and carries the ratio, so Qt still
    // lays it out as 16 by 16.
    const QImage sharp = ui::moonImage(2, 16, 2.0);
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    const QImage design = ui::designImage();
    EXPECT_GT(count(design, QColor(0x80, 0x80, 0x80)), 0);
    EXPECT_EQ(count(design, QColor(0xFF, 0xFF, 0x00)), 0);
}

// The style's own pictures, whether the style hands them out at once or, for
// the menu bar's overflow button, only when first drawn.
TEST(ClassicStyleIcons, AreTheWindowsStylesOwn) {
    std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    ASSERT_NE(windows, nullptr);
    for (auto which : {QStyle::SP_ToolBarHorizontalExtensionButton,
                       QStyle::SP_ToolBarVerticalExtensionButton, QStyle::SP_MessageBoxWarning}) {
        const QIcon expected = windows->standardIcon(which);
        const QIcon icon = QApplication::style()->standardIcon(which);
        // Checked first because two null icons would agree on their empty size lists and prove
        // nothing.
        ASSERT_FALSE(expected.isNull()) << which;
        EXPECT_FALSE(icon.isNull()) << which;
        EXPECT_EQ(icon.availableSizes(), expected.availableSizes()) << which;
        const QIcon copy = icon; // shared, as a widget keeps it
        const QPixmap drawn = copy.pixmap(16);
        EXPECT_EQ(drawn.size(), expected.pixmap(16).size()) << which;
        EXPECT_EQ(drawn.toImage().pixelColor(8, 8), expected.pixmap(16).toImage().pixelColor(8, 8))
            << which;
    }
}
