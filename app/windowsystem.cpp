#include "app/windowsystem.h"

#include "platform/system.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace app {

namespace {

constexpr const char* kNoDisplay =
    "Zhasník systému nemůže otevřít okno: grafické prostředí není k dispozici. Spusťte jej "
    "v grafickém sezení (nastavte DISPLAY nebo WAYLAND_DISPLAY).";
constexpr const char* kWindowSystemFailed =
    "Zhasník systému nemůže otevřít okno: grafické prostředí se nepodařilo otevřít. Qt uvádí:";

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

} // namespace

void keepToolkitMessagesOffTheConsole() {
    qInstallMessageHandler(toolkitMessage);
}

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

} // namespace app
