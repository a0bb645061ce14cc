#pragma once

// The design's fonts. Where a family is missing, one of its width rather than
// the desktop's default, so that captions fit their controls. Both windows
// ask for the same fonts, so Qt loads each only once.

#include <QFont>
#include <QString>

namespace ui {

inline QFont fontOf(const char* family, int pixels, bool bold) {
    QFont f(QString::fromLatin1(family));
    f.setFamilies(
        {QString::fromLatin1(family), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// "MS Sans Serif", 11 pixels: the font of both windows.
inline QFont windowFont(bool bold) {
    return fontOf("MS Sans Serif", 11, bold);
}

} // namespace ui
