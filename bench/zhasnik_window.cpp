// The program's own start-up path (application object, platform, both
// windows) up to the main window's first frame.
#include "app/applicationobject.h"
#include "app/program.h"
#include "bench/firstframe.h"
#include "platform/system.h"
#include "ui/forms/fHlavni.h"

int main(int argc, char** argv) {
    app::Application application(argc, argv);
    app::Program program(platform::initialise());
    FirstFrame probe(&program.frmHlavni());
    program.frmHlavni().show();
    application.exec();
    return 0;
}
