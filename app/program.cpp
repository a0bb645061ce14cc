/*
 * Builds the main window with the platform services it works through, and turns start requests
 * into calls on that window. A later start is parsed in onArguments, which accepts or refuses it
 * and forms the answer; then onConfirmed applies it or onAbandoned lets it drop. A request with a
 * mode takes a hold on the window's moment when accepted, and both closing callbacks release it.
 * The callbacks share no stored request: each parses the arguments again, against the time
 * settings the window has by then.
 */
#include "app/program.h"

#include "app/commandline.h"
#include "app/instancechannel.h"
#include "app/platformbridge.h"

#include "platform/system.h"
#include "ui/components/simplemessagebox.h"
#include "ui/desktop/exceptionguard.h"
#include "ui/desktop/urlopener.h"
#include "ui/forms/fHlavni.h"
#include "ui/forms/fOaplikaci.h"
#include "zhasnik_config.h"

#include <QApplication>
#include <QTimer>

namespace app {

bool SettingsWatch::nativeEventFilter(const QByteArray& eventType, void* message,
                                      qintptr* /*result*/) {
    if (platform::isSettingsChange(eventType.constData(), message)) {
        ui::guarded([&] { apply_(platform::reloadTimeSettings()); });
    }
    return false; // the message goes on to its window
}

Program::Program(const scheduling::TimeSettings& settings) {
    // Before the window makes its icon.
    ui::TrayIcon::setOwnItemMaker(&makeOwnTrayItem);
    clock_ = platform::makeClock();
    powerOff_ = platform::makePowerOff();
    sleepHold_ = platform::makeSleepHold(ZHASNIK_APP_ID);
    messageBox_ = std::make_unique<ui::QtMessageBox>();
    opener_ = std::make_unique<ui::DesktopUrlOpener>();
    frmHlavni_ = std::make_unique<ui::TfrmHlavni>(*clock_, *powerOff_, *messageBox_, settings);
    frmAboutBox_ = new ui::TfrmAboutBox(*opener_, frmHlavni_.get());
    frmHlavni_->setAboutBox(frmAboutBox_);
    frmHlavni_->setSleepHold(sleepHold_.get());
    frmHlavni_->setDesktopNotice(&showDesktopNotice);
    frmHlavni_->setSeenWatch(&watchSeen);
    frmHlavni_->setTrayWatch(&watchTray);
    settingsWatch_ = std::make_unique<SettingsWatch>(
        [this](const scheduling::TimeSettings& now) { frmHlavni_->applyTimeSettings(now); });
    qApp->installNativeEventFilter(settingsWatch_.get());
    // Queued, so quit runs from the event loop, after the code that emitted closed has returned.
    QObject::connect(frmHlavni_.get(), &ui::TfrmHlavni::closed, qApp, &QApplication::quit,
                     Qt::QueuedConnection);
}

const scheduling::TimeSettings& Program::timeSettings() const {
    return frmHlavni_->timeSettings();
}

Program::~Program() {
    // This body runs before the members are destroyed, so the filter is unhooked while the window
    // its callback uses still exists. The application object must outlive the Program for qApp to
    // be valid here.
    qApp->removeNativeEventFilter(settingsWatch_.get());
}

void applyStartRequest(ui::TfrmHlavni& window, const StartRequest& request, bool laterStart) {
    if (request.query == Query::Cancel) {
        ui::guarded([&] { window.cancelSchedule(); });
        return;
    }
    if (request.query == Query::Status) {
        return; // answered already
    }
    // Comes before the scheduling call, so that the new schedule starts with warnings already off.
    if (request.noWarning) {
        window.setWarningsEnabled(false);
    }
    if (request.mode) {
        window.scheduleFromOutside(*request.mode, request.time, request.allowSleep);
    }
    // Hiding takes precedence over showing. A later start that brings a schedule but does not ask
    // to hide changes nothing about the window in this step.
    if (request.hidden) {
        ui::guarded([&] { window.btnMinimalizovatClick(); });
    } else if (laterStart && !request.mode) {
        ui::guarded([&] { window.ctiTrayIkonaClick(); });
    }
}

void serveLaterStarts(InstanceServer& server, Program& program, const QString& programName) {
    const auto laterLine = [&program, programName](const QStringList& later) {
        // The sender leaves out the program's name, so it is put back in front for the parser.
        return parseCommandLine(QStringList{programName} + later, program.timeSettings());
    };
    server.onArguments = [&program, laterLine](const QStringList& later) -> std::optional<QString> {
        const CommandLine line = laterLine(later);
        if (line.outcome != CommandLine::Outcome::Run) {
            return std::nullopt;
        }
        if (line.request.query == Query::None) {
            if (line.request.mode) {
                // Told it replaces the schedule: the old one no longer fires.
                program.frmHlavni().holdTheMoment();
            }
            return QString();
        }
        // A question is answered with the "ok": its exit code, then its words.
        const bool status = line.request.query == Query::Status;
        // Read before cancelSchedule runs below, since the answer's code and words come from the
        // state the request met.
        const scheduling::ScheduleState now =
            status ? program.frmHlavni().scheduleState() : program.frmHlavni().cancelState();
        // A paused schedule counts as a success for a cancel but not for a status question. With
        // armed false and paused true, a cancel answers "0 " and the text, while a status answers
        // kQueryNotArmed and the text.
        const bool yes = now.armed || (!status && now.paused);
        if (!status) {
            // Cancelled from the moment it is said to be, confirmed or not:
            // a "go" that comes after the moment must find nothing to fire.
            program.frmHlavni().cancelSchedule();
        }
        return QStringLiteral("%1 ").arg(yes ? 0 : kQueryNotArmed) +
               QString::fromStdString(now.text);
    };
    // The capture parses the arguments before this callback returns, so the delayed call does not
    // depend on the reference to them. With the window as context, the call is dropped if the
    // window is destroyed first.
    server.onConfirmed = [&program, laterLine](const QStringList& later) {
        // Outside the socket's handler.
        QTimer::singleShot(0, &program.frmHlavni(), [&program, request = laterLine(later).request] {
            if (request.query == Query::Cancel) {
                return; // carried out when it was answered
            }
            applyStartRequest(program.frmHlavni(), request, true);
            // Released after the request is applied, so the hold covers the whole gap between the
            // "ok" and the new schedule.
            if (request.mode) {
                program.frmHlavni().letTheMomentGo();
            }
        });
    };
    server.onAbandoned = [&program, laterLine](const QStringList& later) {
        // Matches the hold taken in onArguments for a request with a mode. An abandoned cancel has
        // nothing to release and stays carried out.
        if (laterLine(later).request.mode) {
            QTimer::singleShot(0, &program.frmHlavni(),
                               [&program] { program.frmHlavni().letTheMomentGo(); });
        }
    };
}

} // namespace app
