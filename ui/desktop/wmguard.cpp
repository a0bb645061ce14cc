#include "ui/desktop/wmguard.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace ui {

WindowManagerGuard::WindowManagerGuard(QWidget* window, Undo undo)
    : QObject(window), window_(window), undo_(undo) {
    window->installEventFilter(this);
}

bool WindowManagerGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::WindowStateChange) {
        const Qt::WindowState state =
            undo_ == Undo::Minimise ? Qt::WindowMinimized : Qt::WindowMaximized;
        if (window_->isVisible() && (window_->windowState() & state)) {
            // After the manager has finished the change, not inside it.
            QTimer::singleShot(0, window_, [window = QPointer<QWidget>(window_), state] {
                if (window != nullptr && (window->windowState() & state)) {
                    window->setWindowState(window->windowState() & ~state);
                    window->raise();
                    window->activateWindow();
                }
            });
        }
    }
    return false;
}

} // namespace ui
