#pragma once

// Undoes what a window manager's own buttons do where the design has no such
// button. The windows carry the hints that say so (Qt writes the Motif hints
// from their flags), but some managers (openbox among them) offer minimise,
// maximise and close whatever the hints say. A modal box minimised would
// take the blocked main window with it and leave the user no way back; a
// maximised main window would only show empty space.

#include <QObject>

class QWidget;

namespace ui {

class WindowManagerGuard : public QObject {
public:
    enum class Undo { Minimise, Maximise };
    WindowManagerGuard(QWidget* window, Undo undo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    Undo undo_;
};

} // namespace ui
