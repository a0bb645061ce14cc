#pragma once

// Undoes what a window manager's own buttons do where the design has no such
// button. The windows carry the hints that say so (Qt writes the Motif hints
// from their flags), but some managers (openbox among them) offer minimise,
// maximise and close whatever the hints say. A modal box minimised would
// take the blocked main window with it and leave the user no way back; a
// maximised main window would only show empty space.

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

class QWidget;

namespace ui {

class WindowManagerGuard : public QObject {
public:
    enum class Undo { Minimise, Maximise };
    // Where the window system has no way to bring a minimised window back
    // (Wayland: a client may minimise its window, never restore it), the
    // minimise is undone by `remap`, which is to show the window anew: a
    // window mapped again is never minimised. A modal box's own loop does
    // that, as hiding it ends its exec().
    WindowManagerGuard(QWidget* window, Undo undo, std::function<void()> remap = {});

    // Whether a minimise is undone by showing the window anew; tests ask
    // for it on any platform.
    static bool remapsToUnminimise();
    static void setRemapsToUnminimise(bool remaps);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stateChanged();

    QWidget* window_;
    Undo undo_;
    std::function<void()> remap_;
    // The native window whose state is followed.
    QPointer<QWindow> followed_;
};

} // namespace ui
