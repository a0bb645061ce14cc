/*
 * Watches a window's events and moves it to the middle of the primary screen at its first show,
 * then again whenever its outer size differs from the one last centred, until it is hidden.
 */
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
    // Stored before the move: the Move event that follows comes back to eventFilter, which would
    // otherwise find the old size and centre again and again.
    centredOuter_ = outer;
    window_->move(area.x() + std::max(0, (area.width() - outer.width()) / 2),
                  area.y() + std::max(0, (area.height() - outer.height()) / 2));
}

bool FirstShowCentring::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || settled_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Show:
        if (!shown_) {
            shown_ = true;
            centre();
        }
        break;
    case QEvent::WindowActivate:
    case QEvent::Move:
    case QEvent::Resize:
        if (shown_ && window_->frameGeometry().size() != centredOuter_) {
            centre();
        }
        break;
    case QEvent::Hide:
        settled_ = shown_;
        break;
    default:
        break;
    }
    return false;
}

} // namespace ui
