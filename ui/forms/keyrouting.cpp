/*
 * Filters the whole application's events and turns a few key presses into clicks on one window's
 * controls. routeMnemonic gets the first look; what it declines is tested as Enter on a button,
 * and the rest goes on to Qt. An Alt key passes twice, first as an override that is only claimed,
 * then as the press that acts.
 */
#include "ui/forms/keyrouting.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace ui {

KeyRouting::KeyRouting(QWidget* window, QAbstractButton* exitButton, QAbstractButton* startButton,
                       QAction* aboutItem, std::function<bool()> continues)
    : QObject(window), window_(window), exit_(exitButton), start_(startButton), about_(aboutItem),
      continues_(std::move(continues)) {
    // On the application: a key goes to the focused control, not the window.
    qApp->installEventFilter(this);
}

KeyRouting::~KeyRouting() {
    qApp->removeEventFilter(this);
}

bool KeyRouting::routeMnemonic(QObject* watched, QEvent* event) {
    // The cast holds because eventFilter passes in only ShortcutOverride and KeyPress, both
    // QKeyEvents.
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() != Qt::AltModifier ||
        (key->key() != Qt::Key_K && key->key() != Qt::Key_O)) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != window_ || !window_->isEnabled()) {
        return false;
    }
    // Clicking here as well would act twice for one stroke.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept(); // handled as a key press below
        return true;
    }
    if (key->key() == Qt::Key_K) {
        exit_->click();
    } else if (continues_()) {
        start_->click();
    } else {
        about_->trigger();
    }
    // Consumed even if the target is disabled and its click did nothing.
    return true;
}

bool KeyRouting::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        routeMnemonic(watched, event)) {
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QPushButton*>(watched);
        // A button in another window, such as a dialog, keeps Qt's own Enter handling.
        if (button != nullptr && button->window() == window_ && button->isEnabled() &&
            key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            button->click();
            return true;
        }
    }
    return false;
}

} // namespace ui
