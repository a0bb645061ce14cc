#pragma once

#include <QAbstractNativeEventFilter>
#include <QApplication>

#include <memory>

namespace scheduling {
class Clock;
class PowerOff;
} // namespace scheduling

namespace ui {
class DesktopUrlOpener;
class TfrmAboutBox;
class TfrmHlavni;
} // namespace ui

namespace app {

// The application object: its title names the program, and its notify() is
// the outer net for exceptions that a handler let through.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Watches the native messages for the system's announcement of changed
// regional settings, reads them again and hands them to the window.
class SettingsWatch : public QAbstractNativeEventFilter {
public:
    explicit SettingsWatch(ui::TfrmHlavni& window) : window_(window) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    ui::TfrmHlavni& window_;
};

// The program's two windows and the platform adapters they work through,
// made in start-up order: the main window, then the About box; the settings
// are read before (platform::initialise()). Lives as long as the application
// object's message loop.
class Program {
public:
    Program();
    ~Program();
    ui::TfrmHlavni& frmHlavni() { return *frmHlavni_; }

private:
    std::unique_ptr<scheduling::Clock> clock_;
    std::unique_ptr<scheduling::PowerOff> powerOff_;
    std::unique_ptr<ui::DesktopUrlOpener> opener_;
    std::unique_ptr<ui::TfrmHlavni> frmHlavni_;
    ui::TfrmAboutBox* frmAboutBox_ = nullptr; // owned by the main window
    std::unique_ptr<SettingsWatch> settingsWatch_;
};

struct StartRequest;

// Does what a start request asks of the window: arm, hide; a later start
// without a schedule brings the window back as a click on the icon does.
void applyStartRequest(ui::TfrmHlavni& window, const StartRequest& request, bool laterStart);

// Start-up: the command line, a hand-over to a program that runs already, or
// the program's windows and the message loop. Returns the exit code.
int run(int argc, char** argv);

} // namespace app
