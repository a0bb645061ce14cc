#include "ui/desktop/wmguard.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ui {

namespace {
int remapsOverride = -1; // as the platform is
} // namespace

WindowManagerGuard::WindowManagerGuard(QWidget* window, Undo undo, std::function<void()> remap)
    : QObject(window), window_(window), undo_(undo), remap_(std::move(remap)) {
    window->installEventFilter(this);
}

bool WindowManagerGuard::remapsToUnminimise() {
    if (remapsOverride >= 0) {
        return remapsOverride != 0;
    }
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void WindowManagerGuard::setRemapsToUnminimise(bool remaps) {
    remapsOverride = remaps ? 1 : 0;
}

bool WindowManagerGuard::eventFilter(QObject* watched, QEvent* event) {
    // The state is followed on the native window: a title bar that the
    // program draws itself (Qt's, on Wayland) changes it there alone, and the
    // widget never hears of it; a window manager's change reaches both.
    if (watched == window_ && event->type() == QEvent::Show &&
        window_->windowHandle() != followed_) {
        if (followed_ != nullptr) {
            disconnect(followed_, nullptr, this, nullptr);
        }
        followed_ = window_->windowHandle();
        if (followed_ != nullptr) {
            connect(followed_, &QWindow::windowStateChanged, this,
                    &WindowManagerGuard::stateChanged);
        }
    }
    return false;
}

void WindowManagerGuard::stateChanged() {
    const Qt::WindowState state =
        undo_ == Undo::Minimise ? Qt::WindowMinimized : Qt::WindowMaximized;
    QWindow* native = window_->windowHandle();
    if (!window_->isVisible() || native == nullptr || !(native->windowStates() & state)) {
        return;
    }
    if (state == Qt::WindowMinimized && remap_ && remapsToUnminimise()) {
        // The compositor's next word on the window drops the state again (it
        // has none for minimised), so what is done is decided here.
        QTimer::singleShot(0, window_, [this] {
            if (!window_->isVisible()) {
                return; // closed meanwhile: nothing to show again
            }
            window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
            if (QWindow* native = window_->windowHandle()) {
                native->setWindowStates(native->windowStates() & ~Qt::WindowMinimized);
            }
            remap_();
        });
        return;
    }
    // After the manager has finished the change, not inside it.
    QTimer::singleShot(0, window_, [this, state] {
        QWindow* native = window_->windowHandle();
        if (native == nullptr || !(native->windowStates() & state)) {
            return;
        }
        window_->setWindowState(window_->windowState() & ~state);
        if (native->windowStates() & state) {
            native->setWindowStates(native->windowStates() & ~state);
        }
        window_->raise();
        window_->activateWindow();
    });
}

} // namespace ui
