/*
 * Follows the focus through the application's focusChanged signal and the window's own events.
 * Widgets that may get the focus back are held in QPointers, so one deleted meanwhile reads as
 * null and is skipped. The event filter only watches: it returns false, and the events still reach
 * the window.
 */
#include "ui/desktop/focus.h"

#include <QApplication>
#include <QEvent>

namespace ui {

FocusReturn::FocusReturn() : to_(QApplication::focusWidget()) {}

FocusReturn::~FocusReturn() {
    if (to_ != nullptr && to_->isEnabled() && to_->isVisible()) {
        to_->setFocus(Qt::OtherFocusReason);
    }
}

WindowFocus::WindowFocus(QWidget* window, QWidget* first, QWidget* notRemembered)
    : QObject(window), window_(window), first_(first) {
    window->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this, notRemembered](QWidget*, QWidget* now) {
        if (now != nullptr && now != notRemembered && now != window_ && now->window() == window_) {
            remembered_ = now;
        }
    });
}

void WindowFocus::runHandler(const std::function<void()>& handler) {
    // Taken before the handler runs, because Qt moves the focus on once the control is disabled or
    // hidden.
    const QPointer<QWidget> before = QApplication::focusWidget();
    handler();
    if (before != nullptr && before != window_ && before->window() == window_ &&
        (!before->isEnabled() || !before->isVisible())) {
        leaveWithWindow();
    }
}

void WindowFocus::leaveWithWindow() {
    window_->setFocus(Qt::OtherFocusReason);
}

bool WindowFocus::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) {
        return false;
    }
    if (event->type() == QEvent::Show && !shownBefore_) {
        shownBefore_ = true;
        first_->setFocus(Qt::ActiveWindowFocusReason);
    } else if (event->type() == QEvent::WindowActivate && !activatedBefore_) {
        activatedBefore_ = true;
        // Where leaveWithWindow() ran before this first activation, focusWidget() is the window
        // itself and the focus stays there.
        if (window_->focusWidget() != window_) {
            first_->setFocus(Qt::ActiveWindowFocusReason);
        }
    }
    return false;
}

} // namespace ui
