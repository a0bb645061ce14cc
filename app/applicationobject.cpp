#include "app/applicationobject.h"

#include "ui/components/moonicons.h"
#include "ui/components/simplemessagebox.h"
#include "ui/desktop/classicstyle.h"
#include "ui/desktop/designfonts.h"
#include "ui/desktop/exceptionguard.h"
#include "zhasnik_config.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QStyle>

namespace app {

namespace {

// A screen reader announces the application by its accessible name, which Qt
// takes from the application name; that one stays "zhasnik", as the window
// class and the channel are named after it. The name said is the title.
class TitledApplication : public QAccessibleApplication {
public:
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? QString::fromUtf8(ui::kApplicationTitle)
                                      : QAccessibleApplication::text(t);
    }
};

QAccessibleInterface* titledApplication(const QString& /*className*/, QObject* object) {
    return object == qApp ? new TitledApplication : nullptr;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The title stays out of Qt's display name, which the window system would
    // append to every window caption.
    setApplicationName(QStringLiteral("zhasnik"));
    // Panels, the taskbar and the tray take the program's name and icon from
    // its installed desktop file.
    setDesktopFileName(QStringLiteral(ZHASNIK_APP_ID));
    // The classic control look; the program asks for no visual styles.
    if (QStyle* classic = ui::ClassicStyle::create()) {
        setStyle(classic);
        setPalette(classic->standardPalette());
    }
    // The design's window font is the program's: every control of both
    // windows has it, and the one text not in it, the message box's, asks for
    // the desktop's font itself. Otherwise the toolkit would load its default
    // font at start-up only to lay out the time picker's empty line edit
    // before the picker gives it its own. Set on the base class, so that
    // fonts the platform gives single kinds of widget (menus) stay.
    QGuiApplication::setFont(ui::windowFont(false));
    // The window shows the application's icon: the half-lit disc of the tray.
    setWindowIcon(ui::moonIcons().at(ui::kApplicationPhase));
    // Hiding the main window must never end the program; only closing it does.
    setQuitOnLastWindowClosed(false);
    QAccessible::installFactory(&titledApplication);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    ui::guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace app
