#include "ui/desktop/designfonts.h"

#include <QFontDatabase>

namespace ui {

namespace {

// A family name as the font database lists it, without its foundry.
QString familyOnly(const QString& listed) {
    const auto foundry = listed.indexOf(QLatin1String(" ["));
    return foundry < 0 ? listed : listed.left(foundry);
}

// Read once: the program adds no fonts, and a font it has made keeps the
// family it chose anyway.
const QStringList& installedFamilies() {
    static const QStringList installed = [] {
        QStringList families;
        for (const QString& listed : QFontDatabase::families()) {
            families.append(familyOnly(listed));
        }
        return families;
    }();
    return installed;
}

} // namespace

QFont fontOf(const QStringList& families, int pixels, bool bold) {
    const QStringList wanted =
        families + QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("Arial")};
    const QStringList& installed = installedFamilies();
    // Named alone, the first installed family is the font Qt would pick from
    // the whole list, found without searching the system's fonts: Qt asks for
    // stand-ins of each missing family it passes, and of the chosen one at
    // once where more families follow it. At start-up those searches cost
    // more than the fonts; glyphs a family lacks still come from stand-ins,
    // looked up when first needed.
    QStringList chosen = wanted;
    for (const QString& family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            chosen = QStringList{family};
            break;
        }
    }
    QFont f(chosen.front());
    f.setFamilies(chosen);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

} // namespace ui
