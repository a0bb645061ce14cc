// Writes the program's Windows pictures from its own drawing: the icon (the
// half-lit disc at the sizes Explorer and the taskbar ask for, each stored as
// PNG in one .ico container) and the installer's two bitmaps.
//   make_ico OUTPUT.ico             writes the icon
//   make_ico --phase N OUTPUT.ico   another phase's disc, to show that the
//                                   comparison tells pictures apart
//   make_ico --wizard OUTPUT.bmp    the welcome and finish pages' side picture
//   make_ico --header OUTPUT.bmp    the other pages' header picture
//   make_ico --compare A B          exits 0 when both hold the same pictures
//                                   (two icons or two bitmaps)
// The comparison decodes the images and allows a few levels per channel:
// the raster engine picks its blending code by CPU at run time, so the
// anti-aliased edges of one drawing differ by a shade from machine to
// machine, while any change of shape, phase or colour moves whole pixels by
// far more.

#include "ui/components/moonicons.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

void put16(QByteArray& out, std::uint16_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

void put32(QByteArray& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// Far above rounding (1 level seen between two CPUs), far below any real
// change: the lit yellows differ from each other and from the dark disc by
// 0x7B or more.
constexpr int kChannelTolerance = 16;

std::uint32_t read16(const QByteArray& in, qsizetype at) {
    return static_cast<std::uint8_t>(in[at]) | static_cast<std::uint8_t>(in[at + 1]) << 8;
}

std::uint32_t read32(const QByteArray& in, qsizetype at) {
    return read16(in, at) | read16(in, at + 2) << 16;
}

// The installer's pictures are drawn at twice the size the installer's pages
// give them at 100 %: the pages stretch them to their controls, and a picture
// made smaller stays sharp at 150 % and 200 %, where one made larger blurs.
constexpr int kInstallerScale = 2;
const QColor kNightTop(0x1C, 0x2A, 0x48);
const QColor kNightBottom(0x08, 0x0E, 0x1C);

// The welcome and finish pages' side picture (164 × 314 at 100 %): the disc
// large over a night sky, its seven phases in a row beneath.
QImage wizardPicture() {
    const int width = 164 * kInstallerScale;
    const int height = 314 * kInstallerScale;
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, kNightTop);
    sky.setColorAt(1, kNightBottom);
    p.fillRect(image.rect(), sky);
    const int disc = 120 * kInstallerScale;
    p.drawImage(QPoint((width - disc) / 2, 56 * kInstallerScale),
                ui::moonImage(ui::kApplicationPhase, disc));
    const int phase = 20 * kInstallerScale;
    const int gap = 2 * kInstallerScale;
    const int row = ui::kMoonImageCount * phase + (ui::kMoonImageCount - 1) * gap;
    for (int i = 0; i < ui::kMoonImageCount; ++i) {
        p.drawImage(QPoint((width - row) / 2 + i * (phase + gap), 232 * kInstallerScale),
                    ui::moonImage(i, phase));
    }
    return image;
}

// The other pages' header picture (150 × 57 at 100 %, at the header's left
// on its white): the disc alone, in the middle.
QImage headerPicture() {
    const int width = 150 * kInstallerScale;
    const int height = 57 * kInstallerScale;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const int disc = 44 * kInstallerScale;
    p.drawImage(QPoint((width - disc) / 2, (height - disc) / 2),
                ui::moonImage(ui::kApplicationPhase, disc));
    return image;
}

// The images of an .ico container, in its order, or the one image of a
// bitmap; nullopt when it is malformed.
std::optional<std::vector<QImage>> readIco(const QString& path) {
    if (path.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive)) {
        const QImage image(path, "BMP");
        if (image.isNull()) {
            return std::nullopt;
        }
        return std::vector<QImage>{image.convertToFormat(QImage::Format_ARGB32)};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray ico = file.readAll();
    if (ico.size() < 6 || read16(ico, 0) != 0 || read16(ico, 2) != 1) {
        return std::nullopt;
    }
    const std::uint32_t count = read16(ico, 4);
    if (static_cast<std::uint64_t>(ico.size()) < 6 + 16ULL * count) {
        return std::nullopt;
    }
    std::vector<QImage> images;
    for (std::uint32_t i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * static_cast<qsizetype>(i);
        const std::uint64_t size = read32(ico, entry + 8);
        const std::uint64_t offset = read32(ico, entry + 12);
        if (offset + size > static_cast<std::uint64_t>(ico.size())) {
            return std::nullopt;
        }
        const QImage image = QImage::fromData(
            ico.mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(size)), "PNG");
        const int stored = static_cast<std::uint8_t>(ico[entry]);
        const int side = stored == 0 ? 256 : stored; // 0 means 256
        if (image.isNull() || image.width() != side || image.height() != side) {
            return std::nullopt;
        }
        images.push_back(image.convertToFormat(QImage::Format_ARGB32));
    }
    return images;
}

// The largest difference of one channel over both pictures.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q),
                          qAlpha(p) - qAlpha(q)}) {
                largest = std::max(largest, std::abs(d));
            }
        }
    }
    return largest;
}

int compare(const QString& first, const QString& second) {
    const auto a = readIco(first);
    const auto b = readIco(second);
    if (!a || !b) {
        std::fprintf(stderr, "make_ico: %s is not a well-formed icon\n",
                     qPrintable(!a ? first : second));
        return 1;
    }
    if (a->size() != b->size()) {
        std::fprintf(stderr, "make_ico: %zu pictures against %zu\n", a->size(), b->size());
        return 1;
    }
    int worst = 0;
    for (std::size_t i = 0; i < a->size(); ++i) {
        if ((*a)[i].size() != (*b)[i].size()) {
            std::fprintf(stderr, "make_ico: picture %zu is %d × %d px against %d × %d px\n", i,
                         (*a)[i].width(), (*a)[i].height(), (*b)[i].width(), (*b)[i].height());
            return 1;
        }
        const int difference = largestDifference((*a)[i], (*b)[i]);
        std::printf("%d × %d px: largest channel difference %d\n", (*a)[i].width(),
                    (*a)[i].height(), difference);
        worst = std::max(worst, difference);
    }
    if (worst > kChannelTolerance) {
        std::fprintf(stderr, "make_ico: the pictures differ by up to %d levels (allowed: %d)\n",
                     worst, kChannelTolerance);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--compare") {
        return compare(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc == 3 && (QByteArray(argv[1]) == "--wizard" || QByteArray(argv[1]) == "--header")) {
        const QImage picture =
            QByteArray(argv[1]) == "--wizard" ? wizardPicture() : headerPicture();
        // 24 bits a pixel, bottom-up: what the installer's pages load.
        if (!picture.convertToFormat(QImage::Format_RGB888)
                 .save(QString::fromLocal8Bit(argv[2]), "BMP")) {
            std::fprintf(stderr, "make_ico: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    int phase = ui::kApplicationPhase;
    if (argc == 4 && QByteArray(argv[1]) == "--phase") {
        phase = std::atoi(argv[2]);
        argv[1] = argv[3];
        argc = 2;
    }
    if (argc != 2 || phase < 0 || phase >= ui::kMoonImageCount) {
        std::fputs("usage: make_ico [--phase N] OUTPUT.ico | make_ico --wizard|--header OUTPUT.bmp"
                   " | make_ico --compare A B\n",
                   stderr);
        return 2;
    }
    std::vector<QByteArray> images;
    for (int size : kSizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        const QImage image = ui::moonImage(phase, size).convertToFormat(QImage::Format_ARGB32);
        if (!image.save(&buffer, "PNG")) {
            std::fputs("make_ico: PNG encoding failed\n", stderr);
            return 1;
        }
        images.push_back(png);
    }
    // ICONDIR, then one ICONDIRENTRY per image, then the images.
    QByteArray ico;
    put16(ico, 0);
    put16(ico, 1);
    put16(ico, static_cast<std::uint16_t>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = kSizes[i];
        ico.append(static_cast<char>(size >= 256 ? 0 : size)); // 0 means 256
        ico.append(static_cast<char>(size >= 256 ? 0 : size));
        ico.append('\0'); // no palette
        ico.append('\0');
        put16(ico, 1);  // planes
        put16(ico, 32); // bits per pixel
        put32(ico, static_cast<std::uint32_t>(images[i].size()));
        put32(ico, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const QByteArray& png : images) {
        ico.append(png);
    }
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly) || out.write(ico) != ico.size()) {
        std::fprintf(stderr, "make_ico: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
