#include "ui/forms/traybehaviour.h"

#include "ui/desktop/exceptionguard.h"
#include "ui/desktop/wmguard.h"
#include "ui/forms/fOaplikaci.h"

#include <utility>

namespace ui {

TrayBehaviour::TrayBehaviour(QWidget& window, std::function<TfrmAboutBox*()> aboutBox,
                             TrayQuery query)
    : window_(window), aboutBox_(std::move(aboutBox)), query_(std::move(query)) {}

void TrayBehaviour::putAway() {
    // Where a tray takes the window it is hidden straight away: a minimise
    // followed at once by a hide races the window manager, which may finish
    // the minimise after the hide and leave the hidden window marked iconic,
    // so that the next click on the icon maps it minimised. Without a tray
    // the window goes down to the taskbar instead; bringing it back from
    // there then counts as the click on the icon. A tray host that does not
    // answer counts as none.
    const std::uint64_t move = ++windowMoves_;
    const std::weak_ptr<bool> alive = alive_;
    query_([this, alive, move](bool tray) {
        if (alive.expired() || windowMoves_ != move) {
            return; // gone, or shown again meanwhile
        }
        guarded([&] {
            if (tray) {
                if (TfrmAboutBox* box = aboutBox_()) {
                    box->hideWithWindow();
                }
                window_.hide();
            } else {
                if (!window_.isMinimized() && window_.isVisible()) {
                    window_.showMinimized();
                }
                restoreCountsAsClick_ = true;
            }
        });
    });
}

void TrayBehaviour::bringBack() {
    // Mapped first, in whatever state it was hidden in, and only then asked
    // out of the minimised state. The other order has the window system map
    // the withdrawn window while its hints still say "iconic", and a window
    // manager that reads them first keeps it minimised.
    ++windowMoves_;
    // Where a program can neither restore nor raise its window (Wayland,
    // with no activation token from the compositor), one that is up but not
    // in front, minimised perhaps, is shown anew: a compositor maps a new
    // window restored and in front, as it does after the tray. The About
    // box goes and comes back with it, as it does with the tray.
    if (window_.isVisible() && !window_.isActiveWindow() &&
        WindowManagerGuard::remapsToUnminimise()) {
        if (TfrmAboutBox* box = aboutBox_()) {
            box->hideWithWindow();
        }
        window_.hide();
    }
    window_.show();
    window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
    window_.raise();
    window_.activateWindow();
}

bool TrayBehaviour::restoredFromTaskbar() const {
    return restoreCountsAsClick_ && !(window_.windowState() & Qt::WindowMinimized);
}

} // namespace ui
