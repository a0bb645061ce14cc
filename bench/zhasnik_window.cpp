// The program's own start-up path (application object, platform, both
// windows) up to the main window's first frame.
#include "application.h"
#include "fHlavni.h"
#include "firstframe.h"
#include "platform.h"

int main(int argc, char** argv) {
    app::Application application(argc, argv);
    platform::initialise();
    app::Program program;
    FirstFrame probe(&program.frmHlavni());
    program.frmHlavni().show();
    application.exec();
    return 0;
}
