#include "ui/forms/warning.h"

#include "ui/components/trayicon.h"
#include "ui/desktop/exceptionguard.h"

#include <QApplication>
#include <QWidget>

namespace ui {

PowerOffWarning::PowerOffWarning(Window window, TrayQuery trayQuery)
    : window_(std::move(window)), trayQuery_(std::move(trayQuery)) {}

PowerOffWarning::~PowerOffWarning() {
    delete warningWindow_;
}

void PowerOffWarning::withdraw() {
    if (const WithdrawNotice withdraw = std::exchange(withdraw_, nullptr)) {
        withdraw();
    }
    if (warningWindow_ != nullptr) {
        warningWindow_->close();
    }
}

void PowerOffWarning::oneMinuteLeft() {
    if (!enabled_) {
        return;
    }
    // Nothing else changes: the icon's pictures, hint and cycling stay. The
    // desktop's notification service first, tray or no tray; a click on the
    // notice is a click on the icon, its buttons postpone or cancel.
    withdraw(); // one warning on screen at a time
    const std::weak_ptr<bool> alive = alive_;
    const auto warned = std::make_shared<std::uint64_t>(window_.scheduler.arming());
    const auto postponed = std::make_shared<bool>(false);
    withdraw_ = desktopNotice_(
        {QString::fromUtf8(kWarningTitle),
         QString::fromUtf8(kWarningText),
         60'000,
         {{scheduling::WarningChoice::Postpone, kActionPostponeLabel},
          {scheduling::WarningChoice::Cancel, kActionCancelLabel}}},
        [this, alive, warned, postponed](bool shown, bool withButtons) {
            if (alive.expired()) {
                return;
            }
            // Where nothing offers the choices, the program's own window does;
            // it is the warning then, and nothing opens over it (Windows'
            // balloon opened over its buttons for half the minute).
            bool ownWindow = false;
            if (!withButtons) {
                guarded([&] { ownWindow = showWindow(warned, postponed); });
            }
            if (!shown && !ownWindow) {
                trayNoticeOrAlert();
            }
        },
        [this, alive, warned, postponed](scheduling::WarningChoice choice) {
            if (!alive.expired()) {
                guarded([&] { chosen(choice, warned, postponed); });
            }
        });
}

bool PowerOffWarning::showWindow(const std::shared_ptr<std::uint64_t>& warned,
                                 const std::shared_ptr<bool>& postponed) {
    scheduling::Scheduler& scheduler = window_.scheduler;
    // Only for the arming it warns of, still armed.
    if (scheduler.arming() != *warned || !scheduler.armed()) {
        return false;
    }
    if (warningWindow_ != nullptr) {
        warningWindow_->close();
    }
    const std::weak_ptr<bool> alive = alive_;
    warningWindow_ = new WarningWindow(
        [this, alive] { return alive.expired() ? 0 : window_.scheduler.secondsLeft(); },
        [this, alive, warned, postponed](scheduling::WarningChoice choice) {
            if (!alive.expired()) {
                guarded([&] { chosen(choice, warned, postponed); });
            }
        });
    warningWindow_->showNear(&window_.widget);
    return true;
}

void PowerOffWarning::chosen(scheduling::WarningChoice choice,
                             const std::shared_ptr<std::uint64_t>& warned,
                             const std::shared_ptr<bool>& postponed) {
    if (choice == scheduling::WarningChoice::ShowWindow) {
        window_.showWindow(); // whenever it comes: the window is the way back
        return;
    }
    // Of a schedule that has ended (reset, paused, armed anew) it is moot;
    // the one its own postponing made is still the one it warned of.
    scheduling::Scheduler& scheduler = window_.scheduler;
    if (scheduler.arming() != *warned || !scheduler.armed()) {
        return;
    }
    if (choice == scheduling::WarningChoice::Postpone) {
        // Once: the moment it warned of has moved.
        if (std::exchange(*postponed, true)) {
            return;
        }
        window_.runSchedulerHandler([&scheduler] { scheduler.postpone(); });
        *warned = scheduler.arming();
        withdraw(); // "a minute" is no longer true
        return;
    }
    window_.cancel();
}

void PowerOffWarning::trayNoticeOrAlert() {
    const std::weak_ptr<bool> alive = alive_;
    trayQuery_([this, alive](bool tray) {
        if (alive.expired()) {
            return;
        }
        guarded([&] {
            if (!tray || !window_.tray.IconVisible() ||
                !window_.tray.showNotice(QString::fromUtf8(kWarningTitle),
                                         QString::fromUtf8(kWarningText), 60'000)) {
                // On the taskbar: its entry flashes or is marked urgent.
                QApplication::alert(&window_.widget);
            }
        });
    });
}

} // namespace ui
