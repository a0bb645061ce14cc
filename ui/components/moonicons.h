#pragma once

// The tray icon's pictures: a dark disc lit like the phases of the moon.

#include <QIcon>
#include <QImage>

#include <vector>

namespace ui {

inline constexpr int kMoonImageCount = 7;
// The application's own picture (its window icon and the Windows icon): the
// disc with its right half lit.
inline constexpr int kApplicationPhase = 2;

// Image `phase` (0–6) drawn at `size` logical pixels for the device pixel ratio.
QImage moonImage(int phase, int size = 16, qreal devicePixelRatio = 1.0);

// The design-time icon: the dark disc in a 16-colour palette.
QImage designImage(int size = 16);

// The seven images, each at the sizes tray hosts ask for.
std::vector<QIcon> moonIcons();
QIcon designIcon();

} // namespace ui
