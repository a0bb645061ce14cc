#pragma once

// The seam to the operating system. Each system's folder implements it; the
// build picks one.

#include "scheduling/ports.h"
#include "scheduling/timesettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Reads what must be known before any window exists (the kind of system)
// and returns the locale's time settings, which the caller keeps.
scheduling::TimeSettings initialise();

// The system announced changed regional settings: they, read again.
scheduling::TimeSettings reloadTimeSettings();

// Whether a native window message announces changed settings (WM_WININICHANGE
// on Windows; there is no such message elsewhere).
bool isSettingsChange(const char* eventType, void* message);

// The program's arguments in UTF-8, its name first, as the system keeps
// them: main()'s argv where that is the system's own text, the UTF-16
// command line on Windows, where argv is in the ANSI code page and garbles
// what lies outside it.
std::vector<std::string> arguments(int argc, char** argv);

std::unique_ptr<scheduling::Clock> makeClock();

// The one adapter in the program that can power the machine off.
std::unique_ptr<scheduling::PowerOff> makePowerOff();

// What keeps the machine from sleeping on its own while a power-off is
// armed: the desktop's power manager asked, where it has one.
std::unique_ptr<scheduling::SleepHold> makeSleepHold();

// Shows what the command line asked for (help, version) or why it was
// refused: on the terminal, or in a message box where a program of the
// windowing subsystem has none. Texts are UTF-8. False when it could not be
// shown (a full disk or a closed pipe behind the terminal's stream).
bool showCommandLineText(const std::string& text, bool isError);
// Whether that text shows in a message box rather than on a terminal.
bool commandLineTextInBox();

// Whether the environment names a window system to connect to (a display
// or a platform asked for by name), so that a failure to open one is told
// apart from there being none. Always so where the desktop is the system's.
bool windowSystemNamed();

// The toolkit's window-system plugin that serves this session best, where
// the user named none (QT_QPA_PLATFORM): "xcb" under GNOME on Wayland with
// XWayland there, where a native Wayland window gets neither the
// compositor's frame nor its placement (nothing centred, the About box
// below its window); empty to leave the toolkit's own choice. `variable`
// reads the environment (empty for unset).
std::string preferredWindowSystem(const std::function<std::string(const char* name)>& variable);

// The name of the channel a later start of the program uses to reach the one
// that runs, private to this user: a socket path in a folder of the user's
// own, or a name that carries the user's identity; empty where no such
// place can be had.
std::string instanceChannelName(const std::string& base);

// One picture of a notification-area item: its pixels row by row, each
// ARGB32 in network byte order, as the StatusNotifierItem protocol has them.
struct TrayPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;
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
        Unresponsive, // one is there but does not answer: nothing may wait on it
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
    // Buttons beside the notice's own click, each a key and its label,
    // offered where the service shows actions.
    std::vector<std::pair<std::string, std::string>> actions;
};

// The key of a click on the notice itself.
inline constexpr const char* kNoticeClicked = "default";

// Closes a notice that no longer tells the truth, where it shows (at once,
// or once the service has answered); nothing where it was not shown. Again,
// it does nothing.
using WithdrawNotice = std::function<void()>;

// Shows `notice` through the desktop's notification service, where the
// system has one, tray or no tray: `shown` tells, through the event loop,
// whether it went out (false where there is no service or it is slow to
// answer, so that the caller uses the tray's notice or the taskbar) and
// whether with its actions (false where the service shows none, so that
// the caller offers them elsewhere); `invoked` runs with the key of each
// choice the user makes on that notice (kNoticeClicked or one of its
// actions), as often as one comes, while it shows, and for nothing else:
// the caller decides what a choice still means.
using NoticeShown = std::function<void(bool shown, bool withActions)>;
WithdrawNotice showDesktopNotice(const DesktopNotice& notice, NoticeShown shown,
                                 std::function<void(const std::string& key)> invoked);

// Whether the toolkit's user access option makes the channel this user's (a
// pipe's access list). Where it does not (a socket, which the option binds
// elsewhere and renames over whatever has the name), the channel is bound
// where it stands and made private by makeChannelPrivate().
bool channelUsesAccessOption();
void makeChannelPrivate(const std::string& path);

// What tells the endpoint at `path` apart from one made there later (a
// socket file's device and inode); empty when nothing is there. Constant
// where an endpoint cannot be deleted or replaced (a pipe).
std::string channelEndpoint(const std::string& path);

// Whether a file belongs to this user (where files have owners).
bool isOwnFile(const std::string& path);

// Whether the process at the other end of a connected local socket (its
// native descriptor or handle; the server's end or the client's) runs as
// this user.
bool peerIsSameUser(std::intptr_t socketDescriptor, bool serverSide);

// Watches whether anyone can see the desktop: nobody while the screen is
// blanked or switched off, or a screen saver or the lock screen covers it.
// `seen` runs through the event loop at each change (not at all while the
// screen shows throughout), and never once the returned handle is gone.
std::shared_ptr<void> watchScreen(std::function<void(bool seen)> seen);

} // namespace platform
