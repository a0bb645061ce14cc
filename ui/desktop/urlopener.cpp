#include "ui/desktop/urlopener.h"

#include <QDesktopServices>
#include <QUrl>

namespace ui {

// The result is not used: a failure to open leaves everything as it was.
void DesktopUrlOpener::open(const QString& address) {
    QDesktopServices::openUrl(QUrl(address));
}

} // namespace ui
