#include "ui/desktop/centring.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ui {

FirstShowCentring::FirstShowCentring(QWidget* window, QSize outer)
    : QObject(window), window_(window), outer_(outer) {
    window->installEventFilter(this);
}

QSize FirstShowCentring::frameOf(const QWidget* window) {
    return window->frameGeometry().size() - window->geometry().size();
}

void FirstShowCentring::fitOuter() {
    const QSize frame = frameOf(window_);
    if (!outer_.isValid() || frame == fittedFrame_) {
        return;
    }
    fittedFrame_ = frame;
    window_->resize(outer_ - frame);
}

namespace {

QScreen* screenFor(QWidget* window) {
    QWidget* owner = window->parentWidget() != nullptr ? window->parentWidget()->window()
                                                       : QApplication::activeWindow();
    if (owner != nullptr && owner != window && owner->isVisible() && owner->screen() != nullptr) {
        return owner->screen();
    }
    return window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
}

} // namespace

void FirstShowCentring::centre() {
    QScreen* screen = screenFor(window_);
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->geometry();
    const QSize outer = window_->frameGeometry().size();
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
            fitOuter();
            centre();
        }
        break;
    case QEvent::WindowActivate:
    case QEvent::Move:
    case QEvent::Resize:
        // A maximised or minimised window is the window manager's to place;
        // moving it would make the manager drop the state and keep its size.
        if (shown_ && window_->windowState() == Qt::WindowNoState) {
            fitOuter();
            if (window_->frameGeometry().size() != centredOuter_) {
                centre();
            }
        }
        break;
    case QEvent::WindowStateChange:
        // The user took the window over: from here on it stays where it is put.
        if (window_->windowState() != Qt::WindowNoState) {
            settled_ = shown_;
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
