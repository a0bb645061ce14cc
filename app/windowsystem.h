#pragma once

#include "app/applicationobject.h"

#include <memory>

namespace app {

// The toolkit's own diagnostics go where the system keeps a program's, never
// to the console the program was started from, which is the user's.
void keepToolkitMessagesOffTheConsole();

// Makes the application object on the window system that serves the session
// best, or ends the process with a clear word (exit code 1) where none opens.
std::unique_ptr<Application> openWindowSystem(int argc, char** argv);

} // namespace app
