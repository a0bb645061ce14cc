#pragma once

// The seam to the operating system: the desktop around the window: the
// notification area's item, the notification service, whether anyone sees
// the screen.

#include "scheduling/warningchoice.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// One picture of a notification-area item: its pixels row by row, each
// ARGB32 in network byte order, as the StatusNotifierItem protocol has them,
// and its name in the desktop's icon theme, where it is installed there.
struct TrayPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;
    std::string name;
};

// A notification-area item the program speaks itself, where the desktop's
// protocol for one is open to it (StatusNotifierItem on Linux): nothing of
// it waits on the tray host, and a host that comes late or comes back gets
// the item. Where no host of its kind is there, the toolkit's own tray
// (XEmbed) serves instead.
class TrayItem {
public:
    enum class Host {
        Asking,       // not known yet: soon
        None,         // no host of this kind; the toolkit's tray may be asked, and answers at once
        Showing,      // a host shows the item
        Unresponsive, // one is there but does not answer, or will not take the item:
                      // nothing may wait on it, nor hide behind it
    };
    virtual ~TrayItem() = default;
    virtual Host host() const = 0;
    // Asks the host anew (it may have stopped since it last answered) and
    // runs `then` through the event loop once host() says what it found.
    virtual void recheck(std::function<void()> then) = 0;
    // The pictures it steps through, given once; then only which one shows.
    virtual void setPictures(std::vector<TrayPicture> pictures) = 0;
    virtual void showPicture(std::size_t index) = 0;
    virtual void setHint(const std::string& hint) = 0;
    virtual void setVisible(bool visible) = 0;
};

// The item, named `id` and titled `title`; `activated` runs at a click on it,
// `hostChanged` whenever host() changes, both through the event loop. Null
// where the system has no such item of its own (Windows: the shell's
// notification area, through the toolkit).
std::unique_ptr<TrayItem> makeTrayItem(const std::string& id, const std::string& title,
                                       std::function<void()> activated,
                                       std::function<void()> hostChanged);

// A notice for the desktop's notification service: who sends it (the name
// and desktop entry the service heads it with), what it says, for how long.
struct DesktopNotice {
    std::string appName;
    std::string desktopEntry;
    std::string title;
    std::string text;
    int ms = 0;
    // Buttons beside the notice's own click, each a choice and its label,
    // offered where the service shows actions.
    std::vector<std::pair<scheduling::WarningChoice, std::string>> actions;
    // The label of the notice's own click, where a service draws it as a
    // button too.
    std::string clickLabel;
};

// Closes a notice that no longer tells the truth, where it shows (at once,
// or once the service has answered); nothing where it was not shown. Again,
// it does nothing.
using WithdrawNotice = std::function<void()>;

// Shows `notice` through the desktop's notification service, where the
// system has one, tray or no tray: `shown` tells, through the event loop,
// whether it went out (false where there is no service or it is slow to
// answer, so that the caller uses the tray's notice or the taskbar) and
// whether with its actions (false where the service shows none, so that
// the caller offers them elsewhere); `invoked` runs with each choice the
// user makes on that notice (ShowWindow for a click on the notice itself,
// or one of its actions), as often as one comes, while it shows, and for
// nothing else: the caller decides what a choice still means.
using NoticeShown = std::function<void(bool shown, bool withActions)>;
WithdrawNotice showDesktopNotice(const DesktopNotice& notice, NoticeShown shown,
                                 std::function<void(scheduling::WarningChoice)> invoked);

// Watches whether anyone can see the desktop: nobody while the screen is
// blanked or switched off, or a screen saver or the lock screen covers it.
// `seen` runs through the event loop at each change (not at all while the
// screen shows throughout), and never once the returned watch is gone.
class ScreenWatching {
public:
    virtual ~ScreenWatching() = default;
};
std::unique_ptr<ScreenWatching> watchScreen(std::function<void(bool seen)> seen);

// Watches the notification area of the toolkit's own kind (X11's XEmbed
// tray): `changed` runs each time one comes or goes, with whether one is
// there now, and never once the returned watch is gone. Null where nothing
// tells (no X display, Windows, whose taskbar the toolkit follows itself):
// the caller looks now and then.
class TrayWatching {
public:
    virtual ~TrayWatching() = default;
};
std::unique_ptr<TrayWatching> watchToolkitTray(std::function<void(bool there)> changed);

} // namespace platform
