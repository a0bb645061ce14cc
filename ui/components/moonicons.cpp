#include "ui/components/moonicons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>

#include <algorithm>
#include <map>

namespace ui {

namespace {

const QColor kHalo(0xE0, 0xE0, 0xE0);
const QColor kRim(0, 0, 0);
const QColor kShadow(0x84, 0x84, 0x84);
const QColor kDesignShadow(0x80, 0x80, 0x80);
const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kPaleYellow(0xFF, 0xFF, 0x84);
const QColor kDark(0, 0, 0);

// All shapes live on a 16 × 16 grid, each ring a grid unit wide and filled,
// not stroked, so that the 16-pixel picture, drawn without anti-aliasing,
// keeps every ring: a light halo outside the black rim, so that the disc
// shows on a dark panel as on a light one, the rim, and the face inside it.
const QRectF kHaloDisc(0.0, 0.0, 15.0, 15.0);
const QRectF kRimDisc(1.0, 1.0, 13.0, 13.0);
const QRectF kFace(2.0, 2.0, 11.0, 11.0);
// How far a crescent's cutting disc stands off the face: a quarter of it.
constexpr qreal kCrescentOffset = 2.75;

QPainterPath disc(qreal dx = 0) {
    QPainterPath p;
    p.addEllipse(kFace.translated(dx, 0));
    return p;
}

QPainterPath halfPlane(bool right) {
    QPainterPath p;
    p.addRect(right ? QRectF(7.5, 0, 8.5, 16) : QRectF(0, 0, 7.5, 16));
    return p;
}

// The lit part of each phase, or an empty path for the dark disc.
QPainterPath litPart(int phase) {
    switch (phase) {
    case 1: // thin crescent, right edge; its horns stop at the middle
        return disc().subtracted(disc(-kCrescentOffset)).intersected(halfPlane(true));
    case 2:
        return disc().intersected(halfPlane(true));
    case 3:
        return disc();
    case 4:
        return disc().intersected(disc(-kCrescentOffset)); // lit but for a crescent at the right
    case 5:
        return disc().intersected(halfPlane(false));
    case 6: // thin crescent, left edge
        return disc().subtracted(disc(kCrescentOffset)).intersected(halfPlane(false));
    default:
        return {};
    }
}

bool insideEllipse(const QRectF& ellipse, const QPointF& point) {
    const QPointF d = point - ellipse.center();
    const qreal rx = ellipse.width() / 2;
    const qreal ry = ellipse.height() / 2;
    return (d.x() * d.x()) / (rx * rx) + (d.y() * d.y()) / (ry * ry) <= 1.0;
}

// Without anti-aliasing each pixel takes the colour of the shape its centre
// lies in, worked out here: the rasteriser's aliased ellipses lean half a
// pixel up and to the left, and a ring a pixel wide loses its top.
void drawAliased(QImage& image, int phase, const QColor& shadow) {
    const qreal scale = static_cast<qreal>(image.width()) / 16.0;
    const QPainterPath lit = litPart(phase);
    const QColor litColour = phase == 3 ? kPaleYellow : kYellow;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // A centre on the line between the halves goes to the left one.
            const QPointF centre((x + 0.5) / scale - 0.01, (y + 0.5) / scale - 0.01);
            QColor colour = Qt::transparent;
            if (insideEllipse(kFace, centre)) {
                colour = lit.contains(centre) ? litColour : kDark;
            } else if (insideEllipse(kRimDisc, centre)) {
                colour = kRim;
            } else if (insideEllipse(kRimDisc.translated(1.0, 1.0), centre)) {
                colour = shadow;
            } else if (insideEllipse(kHaloDisc, centre)) {
                colour = kHalo;
            }
            image.setPixelColor(x, y, colour);
        }
    }
}

QImage draw(int phase, int size, qreal dpr, const QColor& shadow) {
    const int pixels = qRound(size * dpr);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (pixels <= 16) {
        drawAliased(image, phase, shadow);
        image.setDevicePixelRatio(dpr);
        return image;
    }
    // The shapes are mapped from the grid to the image's pixels here, not by
    // the painter: a scaled painter draws a large picture several times
    // slower, and start-up draws the window's icon at every size.
    const qreal scale = static_cast<qreal>(pixels) / 16.0;
    const QTransform grid = QTransform::fromScale(scale, scale);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kHalo);
        p.drawEllipse(grid.mapRect(kHaloDisc));
        // The shadow along the lower right, under the disc.
        p.setBrush(shadow);
        p.drawEllipse(grid.mapRect(kRimDisc.translated(1.0, 1.0)));
        p.setBrush(kRim);
        p.drawEllipse(grid.mapRect(kRimDisc));
        p.setBrush(kDark);
        p.drawEllipse(grid.mapRect(kFace));
        const QPainterPath lit = litPart(phase);
        if (!lit.isEmpty()) {
            p.fillPath(grid.map(lit), phase == 3 ? kPaleYellow : kYellow);
        }
    }
    image.setDevicePixelRatio(dpr);
    return image;
}

// Draws a picture only when, and at the size, the tray asks for it: start-up
// need not draw seven pictures at every size a tray host might use.
class MoonIconEngine : public QIconEngine {
public:
    MoonIconEngine(int phase, const QColor& shadow) : phase_(phase), shadow_(shadow) {}

    // The tray repaints every frame: each size is drawn once, then reused.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const qreal dpr = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1;
        painter->drawPixmap(rect, cached(std::min(rect.width(), rect.height()), dpr));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        return cached(std::min(size.width(), size.height()), 1.0);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
    }

    QIconEngine* clone() const override { return new MoonIconEngine(phase_, shadow_); }

    const QPixmap& cached(int side, qreal dpr) {
        const auto key = std::make_pair(side, qRound(dpr * 100));
        auto it = cache_.find(key);
        if (it == cache_.end()) {
            it = cache_.emplace(key, QPixmap::fromImage(draw(phase_, side, dpr, shadow_))).first;
        }
        return it->second;
    }
    QString key() const override { return QStringLiteral("zhasnik-moon"); }

private:
    int phase_;
    QColor shadow_;
    std::map<std::pair<int, int>, QPixmap> cache_;
};

QIcon iconOf(int phase, const QColor& shadow) {
    return QIcon(new MoonIconEngine(phase, shadow));
}

} // namespace

QImage moonImage(int phase, int size, qreal devicePixelRatio) {
    return draw(phase, size, devicePixelRatio, kShadow);
}

QImage designImage(int size) {
    return draw(0, size, 1.0, kDesignShadow);
}

std::vector<QIcon> moonIcons() {
    std::vector<QIcon> icons;
    for (int phase = 0; phase < kMoonImageCount; ++phase) {
        icons.push_back(iconOf(phase, kShadow));
    }
    return icons;
}

QIcon designIcon() {
    return iconOf(0, kDesignShadow);
}

} // namespace ui
