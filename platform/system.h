#pragma once

// The seam to the operating system, by concern (system.h, channel.h,
// desktop.h); each system's folder implements all three, and the build
// picks one. This one: what the program is started with and ends up at:
// the locale's settings, the arguments, the clock, the power-off, the hold
// on sleep, the command line's answers, the window system.

#include "scheduling/ports.h"
#include "scheduling/timesettings.h"

#include <functional>
#include <memory>
#include <string>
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
// armed: the desktop's power manager asked, where it has one; `appId` is
// the program's desktop file id, which some of them ask for.
std::unique_ptr<scheduling::SleepHold> makeSleepHold(const std::string& appId);

// Writes one of the toolkit's diagnostics where the system keeps a
// program's: standard error on Linux (as the toolkit itself would), the
// debugger's output on Windows, where standard error may be the console the
// program was started from, which is the user's and holds only its answers.
void writeDiagnostic(const std::string& line);

// Shows what the command line asked for (help, version) or why it was
// refused: on the terminal, or in a message box where a program of the
// windowing subsystem has none. Texts are UTF-8. False when it could not be
// shown (a full disk or a closed pipe behind the terminal's stream).
bool showCommandLineText(const std::string& text, bool isError);
// Whether that text shows in a message box rather than on a terminal.
bool commandLineTextInBox();

// The program goes on as the running timer: whatever waits on the console
// for its answers and its exit code (the console companion on Windows)
// waits no longer. Nothing where a terminal waits for nobody.
void consoleAnswered();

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

} // namespace platform
