#include "app/application.h"

#include "app/commandline.h"
#include "app/instancechannel.h"
#include "app/program.h"
#include "app/windowsystem.h"

#include "platform/channel.h"
#include "platform/system.h"
#include "ui/forms/fHlavni.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLockFile>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace app {

namespace {

constexpr const char* kNotTakenOver =
    "Zhasník systému už běží, ale tento příkaz nepřevzal. Zkuste to znovu.";
constexpr const char* kTooLong =
    "Zhasník systému už běží a tak dlouhý příkazový řádek nepřevezme (nejvýše 4 KiB).";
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

} // namespace

int run(int argc, char** argv) {
    keepToolkitMessagesOffTheConsole();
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
    serveLaterStarts(server, program, arguments.front());
    if (channel.isEmpty()) {
        platform::showCommandLineText(kNoPrivateFolder, true);
    } else if (const std::optional<int> code = openChannel(server, channel, arguments.mid(1))) {
        return *code;
    }
    program.frmHlavni().show();
    applyStartRequest(program.frmHlavni(), line.request, false);
    std::atexit(&windowSystemLost);
    // Armed or not, the start has said all it will on the console.
    platform::consoleAnswered();
    inMessageLoop = true;
    application->exec();
    inMessageLoop = false;
    return 0;
}

} // namespace app
