#pragma once

// The warning a minute before the power-off, all of it: its texts and
// buttons, the desktop's notice first, the program's own warning window
// where nothing offers the buttons, the tray's balloon or the taskbar where
// no notice went out, and what each choice does, only for the arming it
// warned of. The main window hands it what it acts on and tells it when
// what it said no longer holds.
//
// The notice and the own window are not two kinds of one warning to choose
// between: the window comes beside a notice that went out without buttons
// (both stand then), and only the notice's answer decides whether it comes,
// so the order lives here, in one place, rather than behind an interface.

#include "scheduling/scheduler.h"
#include "ui/components/trayicon.h"
#include "ui/forms/warningwindow.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace ui {

inline constexpr const char* kWarningTitle = "Zhasník systému";
inline constexpr const char* kWarningText = "Počítač se za minutu vypne.";
// The warning's buttons, where the notification service shows them, and in
// the warning's own window.
inline constexpr const char* kActionPostponeLabel = "Odložit o 10 minut";
inline constexpr const char* kActionCancelLabel = "Zrušit vypnutí";
// The notice's own click, which a service may draw as a button too.
inline constexpr const char* kActionShowLabel = "Zobrazit okno";

class PowerOffWarning {
public:
    // The desktop's notification service, where there is one: shows a
    // notice with `actions` (choice, label) where it can, and answers whether
    // it went out and with its buttons; the user's choice on it is `invoked`
    // (ShowWindow for a click on the notice itself), as often as the user
    // makes one. It answers with what withdraws
    // the notice once it no longer tells the truth. Without one (the
    // default, and on a system without such a service) the warning goes to
    // the program's own window and the tray's notice or the taskbar.
    using NoticeActions = std::vector<std::pair<scheduling::WarningChoice, std::string>>;
    // What the notice says: its title, its text, for how long (ms), and its
    // buttons (choice, label) where the service shows them.
    struct Notice {
        QString title;
        QString text;
        int ms = 0;
        NoticeActions actions;
    };
    using Shown = std::function<void(bool shown, bool withButtons)>;
    using Invoked = std::function<void(scheduling::WarningChoice)>;
    using WithdrawNotice = std::function<void()>;
    using DesktopNotice = std::function<WithdrawNotice(const Notice&, Shown, Invoked)>;

    // What the warning acts on: the window's scheduler; the window (near
    // which its own window shows, and whose taskbar entry is marked); the
    // tray icon and what says whether it shows; and the window's handlers
    // it runs: a scheduler handler, the way back to the window (a click on
    // the icon) and the cancel (as Reset).
    struct Window {
        scheduling::Scheduler& scheduler;
        QWidget& widget;
        TrayIcon& tray;
        std::function<void(const std::function<void()>&)> runSchedulerHandler;
        std::function<void()> showWindow;
        std::function<void()> cancel;
    };
    PowerOffWarning(Window window, TrayQuery trayQuery);
    ~PowerOffWarning();
    PowerOffWarning(const PowerOffWarning&) = delete;
    PowerOffWarning& operator=(const PowerOffWarning&) = delete;

    void setDesktopNotice(DesktopNotice notice) { desktopNotice_ = std::move(notice); }
    // On unless the command line turned it off.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool enabled() const { return enabled_; }

    // The scheduler's "a minute left".
    void oneMinuteLeft();
    // What was said holds no more (the schedule ended, paused, was armed
    // anew or moved): the notice withdrawn and the window closed.
    void withdraw();

private:
    // The user's choice. `warned` is the arming it stands for: the one it
    // warned of, then the one its postponing made.
    void chosen(scheduling::WarningChoice choice, const std::shared_ptr<std::uint64_t>& warned,
                const std::shared_ptr<bool>& postponed);
    bool showWindow(const std::shared_ptr<std::uint64_t>& warned,
                    const std::shared_ptr<bool>& postponed);
    void trayNoticeOrAlert();

    Window window_;
    TrayQuery trayQuery_;
    DesktopNotice desktopNotice_ = [](const Notice&, const Shown& shown, const Invoked&) {
        shown(false, false);
        return WithdrawNotice([] {});
    };
    WithdrawNotice withdraw_;
    // The warning's own window, while it is up (a window of its own, not a
    // child of the main one).
    QPointer<WarningWindow> warningWindow_;
    bool enabled_ = true;
    // Whether this object still stands, for what comes through the event
    // loop: its weak copies expire with it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace ui
