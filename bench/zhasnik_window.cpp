// The program's own start-up path (application object, platform, both
// windows) up to the main window's first frame.
#include "application.h"
#include "fHlavni.h"
#include "fOaplikaci.h"
#include "firstframe.h"
#include "platform.h"
#include "urlopener.h"

int main(int argc, char** argv) {
    app::Application application(argc, argv);
    platform::initialise();
    auto clock = platform::makeClock();
    auto powerOff = platform::makePowerOff();
    ui::DesktopUrlOpener opener;
    ui::TfrmHlavni frmHlavni(*clock, *powerOff);
    ui::TfrmAboutBox frmAboutBox(opener, &frmHlavni);
    frmHlavni.setAboutBox(&frmAboutBox);
    FirstFrame probe(&frmHlavni);
    frmHlavni.show();
    application.exec();
    return 0;
}
