// Writes the program's Windows icon: the application's picture (the half-lit
// disc) at the sizes Explorer and the taskbar ask for, each stored as PNG in
// one .ico container. Usage: make_ico OUTPUT.ico

#include "moonicons.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kApplicationPhase = 2;
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

void put16(QByteArray& out, std::uint16_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

void put32(QByteArray& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: make_ico OUTPUT.ico\n", stderr);
        return 2;
    }
    std::vector<QByteArray> images;
    for (int size : kSizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        const QImage image =
            ui::moonImage(kApplicationPhase, size).convertToFormat(QImage::Format_ARGB32);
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
