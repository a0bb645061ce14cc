#pragma once

// Where the main window goes at Minimalizovat and how it comes back, by
// whether a tray takes it: hidden behind the icon where one does, down to
// the taskbar where none does (so the user can always get it back and
// cancel a pending power-off), and brought back from either in front.

#include "ui/components/trayicon.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

namespace ui {

class TfrmAboutBox;

class TrayBehaviour {
public:
    // `window` is the main window; `aboutBox` the box that goes and comes
    // with it (or null); `query` asks for the tray, each time.
    TrayBehaviour(QWidget& window, std::function<TfrmAboutBox*()> aboutBox, TrayQuery query);

    // Minimalizovat: hidden where a tray takes it, minimised where none.
    void putAway();
    // A click on the icon (or what stands for one): shown, restored, in front.
    void bringBack();
    // Whether the window, put on the taskbar for want of a tray, has just
    // come back from there: that counts as the click on the icon. Asked at
    // each change of its state.
    bool restoredFromTaskbar() const;
    // The icon was clicked, or what stands for it happened.
    void forgetTaskbar() { restoreCountsAsClick_ = false; }

private:
    QWidget& window_;
    std::function<TfrmAboutBox*()> aboutBox_;
    TrayQuery query_;
    // Counts what moves the window (a minimise, a click on the icon), so
    // that a tray answer that comes late acts only if nothing came between.
    std::uint64_t windowMoves_ = 0;
    // Minimalizovat left the window on the taskbar for want of a tray.
    bool restoreCountsAsClick_ = false;
    // Whether this object still stands, for a tray answer that comes late.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace ui
