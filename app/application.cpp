#include "app/application.h"

#include "app/commandline.h"
#include "app/instancechannel.h"

#include "platform/channel.h"
#include "platform/desktop.h"
#include "platform/system.h"
#include "ui/components/moonicons.h"
#include "ui/components/simplemessagebox.h"
#include "ui/components/trayicon.h"
#include "ui/desktop/classicstyle.h"
#include "ui/desktop/designfonts.h"
#include "ui/desktop/exceptionguard.h"
#include "ui/desktop/urlopener.h"
#include "ui/forms/fHlavni.h"
#include "ui/forms/fOaplikaci.h"
#include "zhasnik_config.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QEventLoop>
#include <QIcon>
#include <QImage>
#include <QLockFile>
#include <QStyle>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace app {

namespace {

constexpr const char* kNotTakenOver =
    "Zhasník systému už běží, ale tento příkaz nepřevzal. Zkuste to znovu.";
constexpr const char* kTooLong =
    "Zhasník systému už běží a tak dlouhý příkazový řádek nepřevezme (nejvýše 4 KiB).";
constexpr const char* kNoDisplay =
    "Zhasník systému nemůže otevřít okno: grafické prostředí není k dispozici. Spusťte jej "
    "v grafickém sezení (nastavte DISPLAY nebo WAYLAND_DISPLAY).";
constexpr const char* kWindowSystemFailed =
    "Zhasník systému nemůže otevřít okno: grafické prostředí se nepodařilo otevřít. Qt uvádí:";
constexpr const char* kNotWritten = "Zhasník systému: požadovaný text se nepodařilo vypsat.\n";
constexpr const char* kWindowSystemLost =
    "Zhasník systému: spojení s grafickým prostředím se přerušilo, program končí a nastavené "
    "vypnutí se neprovede.\n";
constexpr const char* kNoProgram = "Zhasník systému neběží: vypnutí není naplánováno.";
constexpr const char* kNoPrivateFolder =
    "Zhasník systému: další spuštění tento program nenajdou (pro místní kanál tu není složka, "
    "do které smí jen tento uživatel).";
constexpr const char* kChannelClosed =
    "Zhasník systému: další spuštění tento program nenajdou (místní kanál nelze otevřít).";

// The toolkit's own diagnostics, where the system keeps a program's: never
// on a console the program was started from, which is the user's.
void toolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    platform::writeDiagnostic(qFormatLogMessage(type, context, text).toStdString());
}

// While the application object connects to the window system, what Qt says
// is held back: a platform that cannot start ends in a fatal message, which
// would abort with a core dump after English text; the program says why in
// its own words and exits with 1 instead. Said otherwise, it goes out as usual.
QtMessageHandler previousHandler = nullptr;
QList<std::tuple<QtMsgType, QString, QString>> heldBack;

void holdBack(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        if (!platform::windowSystemNamed()) {
            platform::showCommandLineText(kNoDisplay, true);
        } else {
            // A display that is there but cannot be opened, or a platform
            // that is missing: what Qt said goes below, for a bug report.
            QString why = QString::fromUtf8(kWindowSystemFailed);
            QStringList said;
            for (const auto& [heldType, category, heldText] : heldBack) {
                said << category + QStringLiteral(": ") + heldText;
            }
            said << text;
            for (const QString& line : said.join(QLatin1Char('\n')).split(QLatin1Char('\n'))) {
                if (!line.trimmed().isEmpty()) {
                    why += QStringLiteral("\n  ") + line.trimmed();
                }
            }
            platform::showCommandLineText(why.toStdString(), true);
        }
        std::_Exit(1);
    }
    heldBack.append({type, QString::fromUtf8(context.category), text});
}

// How a start that found the program running ends; nothing when it is the
// program itself.
std::optional<int> exitAfter(HandOver handedOver) {
    switch (handedOver) {
    case HandOver::Delivered:
        return 0;
    case HandOver::NotAcknowledged:
        platform::showCommandLineText(kNotTakenOver, true);
        return 1;
    case HandOver::TooLong:
        platform::showCommandLineText(kTooLong, true);
        return kBadCommandLine;
    case HandOver::NoneRunning:
        break;
    }
    return std::nullopt;
}

// How a question's start ends: the running program's answer ("<exit code>
// <words>") printed, or the word that none runs.
int answerQuery(HandOver handedOver, const QString& answer) {
    if (handedOver == HandOver::NoneRunning) {
        platform::showCommandLineText(kNoProgram, false);
        return kQueryNoProgram;
    }
    if (handedOver == HandOver::NotAcknowledged) {
        platform::showCommandLineText(kNotTakenOver, true);
        return kQueryNoAnswer;
    }
    if (handedOver != HandOver::Delivered) {
        return exitAfter(handedOver).value_or(1);
    }
    const qsizetype space = answer.indexOf(QLatin1Char(' '));
    bool isCode = false;
    const int code = answer.left(space).toInt(&isCode);
    if (space < 0 || !isCode) {
        // A program of another version, which took it for something else.
        platform::showCommandLineText(kNotTakenOver, true);
        return kQueryNoAnswer;
    }
    if (!platform::showCommandLineText(answer.mid(space + 1).toStdString(), false)) {
        std::fputs(kNotWritten, stderr);
        return 1;
    }
    return code;
}

// Opens the channel before the window shows. Where a program answers there
// already (one that started without the lock, at the same moment as this
// one), this start hands over to it after all.
std::optional<int> openChannel(InstanceServer& server, const QString& channel,
                               const QStringList& arguments) {
    std::optional<InstanceServer::Opened> outcome;
    QEventLoop probing;
    server.onOpened = [&](InstanceServer::Opened opened) {
        outcome = opened;
        probing.quit();
    };
    server.listen(channel);
    if (!outcome) {
        probing.exec(); // the probe of a name somebody holds: half a second at most
    }
    server.onOpened = nullptr; // what it told is this function's, gone after it
    if (*outcome == InstanceServer::Opened::AnotherAnswers) {
        if (const std::optional<int> code = exitAfter(handOver(channel, arguments))) {
            return code;
        }
    }
    if (*outcome != InstanceServer::Opened::Listening) {
        // Still a working timer; only later starts will not find it.
        platform::showCommandLineText(kChannelClosed, true);
    }
    return std::nullopt;
}

// Qt ends the process with exit() from inside the message loop when the
// connection to the display breaks (the X server or the compositor died),
// with a line of English and the program's objects still alive. Said in the
// program's words, and ended there, before static destructors run under
// live windows.
std::atomic<bool> inMessageLoop{false};

void windowSystemLost() {
    if (inMessageLoop.load()) {
        std::fputs(kWindowSystemLost, stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
}

// The toolkit's arguments: the program's, with the window system that
// serves the session best where the user named none. They outlive the
// application object, which keeps them.
struct ToolkitArguments {
    std::vector<std::string> texts;
    std::vector<char*> pointers;
    int count = 0;
};

ToolkitArguments& toolkitArguments(int argc, char** argv) {
    static ToolkitArguments made;
    made.texts.assign(argv, argv + argc);
    const std::string preferred = platform::preferredWindowSystem([](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    });
    if (!preferred.empty()) {
        made.texts.insert(made.texts.begin() + 1, {"-platform", preferred});
    }
    made.pointers.clear();
    for (std::string& text : made.texts) {
        made.pointers.push_back(text.data());
    }
    made.pointers.push_back(nullptr);
    made.count = static_cast<int>(made.texts.size());
    return made;
}

// Makes the application object, or ends the process with a clear word.
std::unique_ptr<Application> openWindowSystem(int argc, char** argv) {
    ToolkitArguments& toolkit = toolkitArguments(argc, argv);
    previousHandler = qInstallMessageHandler(holdBack);
    auto application = std::make_unique<Application>(toolkit.count, toolkit.pointers.data());
    qInstallMessageHandler(previousHandler);
    for (const auto& [type, category, text] : heldBack) {
        const QByteArray name = category.toUtf8();
        if (previousHandler != nullptr) {
            previousHandler(type, QMessageLogContext(nullptr, 0, nullptr, name.constData()), text);
        }
    }
    heldBack.clear();
    return application;
}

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

bool SettingsWatch::nativeEventFilter(const QByteArray& eventType, void* message,
                                      qintptr* /*result*/) {
    if (platform::isSettingsChange(eventType.constData(), message)) {
        ui::guarded([&] { apply_(platform::reloadTimeSettings()); });
    }
    return false; // the message goes on to its window
}

namespace {

// The platform's own notification-area item, as the tray icon sees it: its
// pictures drawn once, at the size a host shows them at this scale.
class OwnTrayItem : public ui::TrayIcon::OwnItem {
public:
    explicit OwnTrayItem(std::unique_ptr<platform::TrayItem> item) : item_(std::move(item)) {}

    Host host() const override {
        switch (item_->host()) {
        case platform::TrayItem::Host::Asking:
            return Host::Asking;
        case platform::TrayItem::Host::None:
            return Host::None;
        case platform::TrayItem::Host::Showing:
            return Host::Showing;
        case platform::TrayItem::Host::Unresponsive:
            return Host::Unresponsive;
        }
        return Host::None;
    }
    void setPictures(const std::vector<QIcon>& pictures) override {
        // One size: the panel's usual 22 px, at the screen's scale. Every
        // size more would be sent again at each of the 25 steps a second.
        constexpr int kSide = 22;
        const int side = qRound(kSide * qApp->devicePixelRatio());
        std::vector<platform::TrayPicture> drawn;
        for (const QIcon& icon : pictures) {
            const QImage image =
                icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
            platform::TrayPicture picture{image.width(), image.height(), {}};
            picture.argb.reserve(static_cast<std::size_t>(image.width() * image.height() * 4));
            for (int y = 0; y < image.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = line[x];
                    picture.argb.insert(picture.argb.end(), {static_cast<std::uint8_t>(qAlpha(p)),
                                                             static_cast<std::uint8_t>(qRed(p)),
                                                             static_cast<std::uint8_t>(qGreen(p)),
                                                             static_cast<std::uint8_t>(qBlue(p))});
                }
            }
            drawn.push_back(std::move(picture));
        }
        item_->setPictures(std::move(drawn));
    }
    void recheck(std::function<void()> then) override { item_->recheck(std::move(then)); }
    void showPicture(std::size_t index) override { item_->showPicture(index); }
    void setHint(const QString& hint) override { item_->setHint(hint.toStdString()); }
    void setVisible(bool visible) override { item_->setVisible(visible); }

private:
    std::unique_ptr<platform::TrayItem> item_;
};

} // namespace

Program::Program(const scheduling::TimeSettings& settings) {
    // Before the window makes its icon.
    ui::TrayIcon::setOwnItemMaker(
        [](std::function<void()> clicked,
           std::function<void()> hostChanged) -> std::unique_ptr<ui::TrayIcon::OwnItem> {
            std::unique_ptr<platform::TrayItem> item = platform::makeTrayItem(
                "zhasnik", ui::kApplicationTitle, std::move(clicked), std::move(hostChanged));
            if (item == nullptr) {
                return nullptr;
            }
            return std::make_unique<OwnTrayItem>(std::move(item));
        });
    clock_ = platform::makeClock();
    powerOff_ = platform::makePowerOff();
    sleepHold_ = platform::makeSleepHold(ZHASNIK_APP_ID);
    messageBox_ = std::make_unique<ui::QtMessageBox>();
    opener_ = std::make_unique<ui::DesktopUrlOpener>();
    frmHlavni_ = std::make_unique<ui::TfrmHlavni>(*clock_, *powerOff_, *messageBox_, settings);
    frmAboutBox_ = new ui::TfrmAboutBox(*opener_, frmHlavni_.get());
    frmHlavni_->setAboutBox(frmAboutBox_);
    frmHlavni_->setSleepHold(sleepHold_.get());
    frmHlavni_->setDesktopNotice([](const ui::TfrmHlavni::Notice& notice,
                                    ui::PowerOffWarning::Shown shown,
                                    ui::PowerOffWarning::Invoked invoked) {
        return platform::showDesktopNotice(
            {ui::kApplicationTitle, ZHASNIK_APP_ID, notice.title.toStdString(),
             notice.text.toStdString(), notice.ms, notice.actions, ui::kActionShowLabel},
            std::move(shown), [invoked = std::move(invoked)](const std::string& key) {
                invoked(key == platform::kNoticeClicked ? std::string() : key);
            });
    });
    frmHlavni_->setSeenWatch([](std::function<void(bool)> seen) {
        // The platform's watch, held for as long as the icon wants it.
        struct Held : ui::TrayIcon::Watching {
            std::unique_ptr<platform::ScreenWatching> watch;
        };
        auto held = std::make_unique<Held>();
        held->watch = platform::watchScreen(std::move(seen));
        return std::unique_ptr<ui::TrayIcon::Watching>(std::move(held));
    });
    settingsWatch_ = std::make_unique<SettingsWatch>(
        [this](const scheduling::TimeSettings& now) { frmHlavni_->applyTimeSettings(now); });
    qApp->installNativeEventFilter(settingsWatch_.get());
    QObject::connect(frmHlavni_.get(), &ui::TfrmHlavni::closed, qApp, &QApplication::quit,
                     Qt::QueuedConnection);
}

const scheduling::TimeSettings& Program::timeSettings() const {
    return frmHlavni_->timeSettings();
}

Program::~Program() {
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
    if (request.noWarning) {
        window.setWarningsEnabled(false);
    }
    if (request.mode) {
        window.scheduleFromOutside(*request.mode, request.time, request.allowSleep);
    }
    if (request.hidden) {
        ui::guarded([&] { window.btnMinimalizovatClick(); });
    } else if (laterStart && !request.mode) {
        ui::guarded([&] { window.ctiTrayIkonaClick(); });
    }
}

int run(int argc, char** argv) {
    qInstallMessageHandler(toolkitMessage);
    // The locale's time settings first: the command line's times are read with them.
    const scheduling::TimeSettings settings = platform::initialise();
    QStringList arguments;
    for (const std::string& argument : platform::arguments(argc, argv)) {
        arguments << QString::fromStdString(argument);
    }
    const CommandLine line = parseCommandLine(
        arguments, settings,
        platform::commandLineTextInBox() ? HelpLayout::MessageBox : HelpLayout::Terminal);
    if (line.outcome != CommandLine::Outcome::Run) {
        const bool isError = line.outcome == CommandLine::Outcome::Error;
        if (!platform::showCommandLineText(line.text.toStdString(), isError) && !isError) {
            // Help or version asked for and not written: that is no success.
            std::fputs(kNotWritten, stderr);
            return 1;
        }
        return line.exitCode;
    }

    const QString channel = QString::fromStdString(platform::instanceChannelName("zhasnik"));
    HandOver handedOver = HandOver::NoneRunning;
    std::optional<QLockFile> lock;
    QString answer;
    if (!channel.isEmpty()) {
        lock.emplace(instanceLockPath(channel));
        // A later start needs no display: it hands over and is gone.
        QCoreApplication core(argc, argv);
        handedOver = claimOrHandOver(*lock, channel, arguments.mid(1), &answer);
    }
    if (line.request.query != Query::None) {
        return answerQuery(handedOver, answer);
    }
    if (const std::optional<int> code = exitAfter(handedOver)) {
        return *code;
    }

    const std::unique_ptr<Application> application = openWindowSystem(argc, argv);

    Program program(settings);
    InstanceServer server;
    const auto laterLine = [&](const QStringList& later) {
        return parseCommandLine(QStringList{arguments.front()} + later, program.timeSettings());
    };
    server.onArguments = [&](const QStringList& later) -> std::optional<QString> {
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
        const scheduling::ScheduleState now =
            status ? program.frmHlavni().scheduleState() : program.frmHlavni().cancelState();
        const bool yes = now.armed || (!status && now.paused);
        if (!status) {
            // Cancelled from the moment it is said to be, confirmed or not:
            // a "go" that comes after the moment must find nothing to fire.
            program.frmHlavni().cancelSchedule();
        }
        return QStringLiteral("%1 ").arg(yes ? 0 : kQueryNotArmed) +
               QString::fromStdString(now.text);
    };
    server.onConfirmed = [&](const QStringList& later) {
        // Outside the socket's handler.
        QTimer::singleShot(0, &program.frmHlavni(), [&program, request = laterLine(later).request] {
            if (request.query == Query::Cancel) {
                return; // carried out when it was answered
            }
            applyStartRequest(program.frmHlavni(), request, true);
            if (request.mode) {
                program.frmHlavni().letTheMomentGo();
            }
        });
    };
    server.onAbandoned = [&](const QStringList& later) {
        if (laterLine(later).request.mode) {
            QTimer::singleShot(0, &program.frmHlavni(),
                               [&program] { program.frmHlavni().letTheMomentGo(); });
        }
    };
    if (channel.isEmpty()) {
        platform::showCommandLineText(kNoPrivateFolder, true);
    } else if (const std::optional<int> code = openChannel(server, channel, arguments.mid(1))) {
        return *code;
    }
    program.frmHlavni().show();
    applyStartRequest(program.frmHlavni(), line.request, false);
    std::atexit(&windowSystemLost);
    inMessageLoop = true;
    application->exec();
    inMessageLoop = false;
    return 0;
}

} // namespace app
