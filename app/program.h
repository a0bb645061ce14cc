#pragma once

#include "scheduling/timesettings.h"

#include <QAbstractNativeEventFilter>
#include <QStringList>

#include <functional>
#include <memory>

namespace scheduling {
class Clock;
class MessageBox;
class PowerOff;
class SleepHold;
} // namespace scheduling

namespace ui {
class DesktopUrlOpener;
class TfrmAboutBox;
class TfrmHlavni;
} // namespace ui

namespace app {

class InstanceServer;

// Watches the native messages for the system's announcement of changed
// regional settings, reads them again and hands them on.
class SettingsWatch : public QAbstractNativeEventFilter {
public:
    using Apply = std::function<void(const scheduling::TimeSettings&)>;
    explicit SettingsWatch(Apply apply) : apply_(std::move(apply)) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    Apply apply_;
};

// The program's two windows and the platform adapters they work through,
// made in start-up order: the main window, then the About box. The locale's
// time settings, read before (platform::initialise()), go to the window,
// which keeps them; a change the system announces is handed on to it. Lives
// as long as the application object's message loop.
class Program {
public:
    explicit Program(const scheduling::TimeSettings& settings);
    ~Program();
    ui::TfrmHlavni& frmHlavni() { return *frmHlavni_; }
    const scheduling::TimeSettings& timeSettings() const;

private:
    std::unique_ptr<scheduling::Clock> clock_;
    std::unique_ptr<scheduling::PowerOff> powerOff_;
    // Before the window, whose scheduler lets it go as it ends.
    std::unique_ptr<scheduling::SleepHold> sleepHold_;
    std::unique_ptr<scheduling::MessageBox> messageBox_;
    std::unique_ptr<ui::DesktopUrlOpener> opener_;
    std::unique_ptr<ui::TfrmHlavni> frmHlavni_;
    ui::TfrmAboutBox* frmAboutBox_ = nullptr; // owned by the main window
    std::unique_ptr<SettingsWatch> settingsWatch_;
};

struct StartRequest;

// Does what a start request asks of the window: arm, hide; a later start
// without a schedule brings the window back as a click on the icon does.
void applyStartRequest(ui::TfrmHlavni& window, const StartRequest& request, bool laterStart);

// What later starts ask of the running program, through the channel's
// server: a schedule, a window, a question answered with the "ok". `program`
// is the name the program was started by (the command line's first word).
void serveLaterStarts(InstanceServer& server, Program& program, const QString& programName);

} // namespace app
