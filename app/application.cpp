#include "application.h"

#include "fHlavni.h"
#include "fOaplikaci.h"
#include "handlers.h"
#include "moonicons.h"
#include "platform.h"
#include "urlopener.h"
#include "zhasnik_config.h"

#include <QStyle>
#include <QStyleFactory>

namespace app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The title stays out of Qt's display name, which the window system would
    // append to every window caption.
    setApplicationName(QStringLiteral("zhasnik"));
    // Panels, the taskbar and the tray take the program's name and icon from
    // its installed desktop file.
    setDesktopFileName(QStringLiteral(ZHASNIK_APP_ID));
    // The classic control look; the program asks for no visual styles.
    if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) {
        setStyle(classic);
        setPalette(classic->standardPalette());
    }
    // The window shows the application's icon: the half-lit disc of the tray.
    setWindowIcon(ui::moonIcons().at(2));
    // Hiding the main window must never end the program; only closing it does.
    setQuitOnLastWindowClosed(false);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    ui::guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

bool SettingsWatch::nativeEventFilter(const QByteArray& eventType, void* message,
                                      qintptr* /*result*/) {
    if (platform::isSettingsChange(eventType.constData(), message)) {
        ui::guarded([&] {
            platform::reloadTimeSettings();
            window_.applyTimeSettings(scheduling::currentTimeSettings());
        });
    }
    return false; // the message goes on to its window
}

Program::Program() {
    platform::initialise();
    clock_ = platform::makeClock();
    powerOff_ = platform::makePowerOff();
    opener_ = std::make_unique<ui::DesktopUrlOpener>();
    frmHlavni_ = std::make_unique<ui::TfrmHlavni>(*clock_, *powerOff_);
    frmAboutBox_ = new ui::TfrmAboutBox(*opener_, frmHlavni_.get());
    frmHlavni_->setAboutBox(frmAboutBox_);
    settingsWatch_ = std::make_unique<SettingsWatch>(*frmHlavni_);
    qApp->installNativeEventFilter(settingsWatch_.get());
    QObject::connect(frmHlavni_.get(), &ui::TfrmHlavni::closed, qApp, &QApplication::quit,
                     Qt::QueuedConnection);
}

Program::~Program() {
    qApp->removeNativeEventFilter(settingsWatch_.get());
}

int run(int argc, char** argv) {
    Application application(argc, argv);
    Program program;
    program.frmHlavni().show();
    application.exec();
    return 0;
}

} // namespace app
