#pragma once

namespace app {

// Start-up: the command line, a hand-over to a program that runs already, or
// the program's windows and the message loop. Returns the exit code.
int run(int argc, char** argv);

} // namespace app
