#pragma once

// The design's fonts. Where a family is missing, one of its width rather than
// the desktop's default, so that captions fit their controls. Both windows
// ask for the same fonts, so Qt loads each only once.
//
// The window font is a bitmap font on Windows that Qt draws with glyphs
// missing under some renderers ("M T" for "MIT"); Windows itself maps it to
// the TrueType Microsoft Sans Serif. Elsewhere Liberation Sans Narrow stands
// in: its widths at 11 pixels come closest to the design's, where Liberation
// Sans runs about a sixth wider and wraps the About box's comment.

#include <QFont>
#include <QString>
#include <QStringList>

namespace ui {

// The font of the first installed family of `families`, then Liberation Sans
// and Arial; where none is installed, the whole list, for Qt to fall back.
QFont fontOf(const QStringList& families, int pixels, bool bold);

inline QFont fontOf(const char* family, int pixels, bool bold) {
    return fontOf(QStringList{QString::fromLatin1(family)}, pixels, bold);
}

// "MS Sans Serif", 11 pixels: the font of both windows.
inline QFont windowFont(bool bold) {
    return fontOf(
        {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans Narrow")}, 11,
        bold);
}

} // namespace ui
