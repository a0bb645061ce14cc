#include "centring.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ui {

FirstShowCentring::FirstShowCentring(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
}

void FirstShowCentring::centre() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->geometry();
    const QSize outer = window_->frameGeometry().size();
    window_->move(area.x() + std::max(0, (area.width() - outer.width()) / 2),
                  area.y() + std::max(0, (area.height() - outer.height()) / 2));
}

bool FirstShowCentring::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Show && !shown_) {
            shown_ = true;
            centre();
        } else if (event->type() == QEvent::WindowActivate && !activated_) {
            activated_ = true;
            if (window_->frameGeometry().size() != window_->geometry().size()) {
                centre();
            }
        }
    }
    return false;
}

} // namespace ui
