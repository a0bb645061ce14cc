#include "ui/desktop/centring.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace ui {

FirstShowCentring::FirstShowCentring(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
    // Some managers (mutter) add the frame after the map and send the window
    // nothing for it: the frame is looked at a while after the showing.
    frameWatch_.setInterval(kFrameWatchStepMs);
    connect(&frameWatch_, &QTimer::timeout, this, [this] {
        const bool last = ++frameLooks_ * kFrameWatchStepMs >= kFrameWatchMs;
        if (returning_) {
            keepPlace();
            returning_ = !last;
        } else if (!settled_) {
            followFrame();
        }
        if (last || (settled_ && !returning_)) {
            frameWatch_.stop();
        }
    });
}

void FirstShowCentring::keepPlace() {
    if (!place_ || !window_->isVisible() || window_->windowState() != Qt::WindowNoState) {
        returning_ = false;
        return;
    }
    if (window_->geometry().topLeft() != place_->topLeft()) {
        window_->setGeometry(QRect(place_->topLeft(), window_->size()));
    }
}

void FirstShowCentring::followFrame() {
    // A maximised or minimised window is the window manager's to place;
    // moving it would make the manager drop the state and keep its size.
    if (!shown_ || window_->windowState() != Qt::WindowNoState) {
        return;
    }
    // Where the frame came after the window was placed, the window is as
    // large as it was, and lower by the frame.
    if (window_->size() != centredSize_ || frameOf(window_) != centredFrame_) {
        centre();
    }
}

QMargins FirstShowCentring::marginsOf(const QWidget* window) {
    // Asked of the window system each time: the widget keeps what it was
    // told at the last move or resize. A window is shown, so it has a handle.
    const QWindow* handle = window->windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

QSize FirstShowCentring::frameOf(const QWidget* window) {
    const QMargins m = marginsOf(window);
    return {m.left() + m.right(), m.top() + m.bottom()};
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
    centredSize_ = window_->size();
    centredFrame_ = frameOf(window_);
    const QSize outer = centredSize_ + centredFrame_;
    const QPoint frameAt(area.x() + std::max(0, (area.width() - outer.width()) / 2),
                         area.y() + std::max(0, (area.height() - outer.height()) / 2));
    // The client area is placed, past the frame as the window system tells
    // it now: a move of the frame would go by the frame the widget was told
    // at its last move, which a manager that adds it later leaves stale.
    const QMargins frame = marginsOf(window_);
    window_->setGeometry(QRect(frameAt + QPoint(frame.left(), frame.top()), window_->size()));
}

bool FirstShowCentring::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) {
        return false;
    }
    if (event->type() == QEvent::Hide) {
        // Hidden once shown, it stays where it is put, and comes back there.
        settled_ = settled_ || shown_;
        returning_ = false;
        if (settled_ && window_->windowState() == Qt::WindowNoState) {
            place_ = window_->geometry();
        }
        return false;
    }
    if (settled_) {
        // Where it was, when it comes back: at the showing and for as long as
        // the manager may still move it after the map.
        if (event->type() == QEvent::Show && place_) {
            returning_ = true;
            frameLooks_ = 0;
            keepPlace();
            frameWatch_.start();
        } else if (event->type() == QEvent::WindowStateChange &&
                   window_->windowState() != Qt::WindowNoState) {
            returning_ = false;
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::Show:
        if (!shown_) {
            shown_ = true;
            centre();
            frameWatch_.start();
        }
        break;
    case QEvent::WindowActivate:
    case QEvent::Move:
    case QEvent::Resize:
        followFrame();
        break;
    case QEvent::WindowStateChange:
        // The user took the window over: from here on it stays where it is put.
        if (window_->windowState() != Qt::WindowNoState) {
            settled_ = shown_;
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace ui
