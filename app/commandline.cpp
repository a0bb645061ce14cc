/*
 * Turns the program's arguments into a CommandLine: a request to run with, a text to show, or an
 * error text with its exit code. A scan of its own over the raw arguments comes first and rejects
 * misspelt options, then QCommandLineParser reads the values, and then the rules on combinations
 * and times are checked. The first check that objects returns at once, so the order of the checks
 * decides which message the user sees. Nothing is printed and no state is kept here; the caller
 * shows the text and exits.
 */
#include "app/commandline.h"

#include "scheduling/errors.h"
#include "scheduling/scheduler.h"
#include "zhasnik_config.h"

#include <QCommandLineParser>

namespace app {

namespace {

const QString kHelpHint = QStringLiteral("\nNápověda: zhasnik --help");

// One line of the help; `what` is the left column in a terminal, or the part before the dash in a
// message box. The tables hold UTF-8, so both fields go through fromUtf8 before they are measured
// or joined.
struct HelpItem {
    const char* what;
    const char* says;
};

// The options and the examples, each with what it does, said alike: as an
// infinitive.
constexpr HelpItem kOptions[] = {
    {"--in H:MM:SS", "vypnout za zadanou dobu (také H:MM); odpočet se hned spustí"},
    {"--at H:MM:SS", "vypnout v zadaný čas (také H:MM)"},
    {"--hidden", "po spuštění skrýt okno, jako tlačítko „Minimalizovat“"},
    {"--no-warning", "neupozorňovat minutu před vypnutím (platí, dokud program běží)"},
    {"--allow-sleep", "dovolit počítači usnout, než se vypne (jen pro toto vypnutí)"},
    {"--status", "vypsat, co je naplánováno (návratový kód 0, když vypnutí čeká)"},
    {"--cancel", "zrušit naplánované vypnutí jako tlačítko Reset a vypsat, co zrušil"},
    {"-h, --help", "zobrazit tuto nápovědu"},
    {"-v, --version", "zobrazit verzi programu"},
};
constexpr HelpItem kExamples[] = {
    {"zhasnik --in 0:10", "vypnout počítač za deset minut"},
    {"zhasnik --at 23:30 --hidden", "vypnout počítač ve 23:30 a skrýt okno"},
};
// The bars mirror what parseCommandLine refuses: --in together with --at, and --status or --cancel
// together with another option. A change to those checks needs a change here.
constexpr const char* kUsage =
    "zhasnik [--in ČAS | --at ČAS] [--hidden] [--no-warning] [--allow-sleep] | --status | "
    "--cancel";
constexpr const char* kWhat =
    "Zhasník systému vypne počítač v zadaný čas nebo po uplynutí zadané doby.";
// Broken where the terminal's help breaks it; a message box wraps it itself.
constexpr const char* kLaterStart[] = {
    "Když už Zhasník běží, předá mu další spuštění své volby: bez voleb se",
    "okno vrátí na obrazovku, s --in nebo --at se vypnutí naplánuje znovu."};
// The numbers are written out by hand and must stay equal to kQueryNotArmed, kQueryNoProgram and
// kQueryNoAnswer in the header.
constexpr const char* kQueryCodes[] = {
    "Návratový kód u --status a --cancel: 0 vypnutí čeká či je zrušeno, 1 ne,",
    "3 program neběží, 4 program běží, ale neodpověděl (zkuste to znovu)."};

// Both layouts draw on the same tables, so a new option is added once, in kOptions, and appears in
// either.
QString helpText(HelpLayout layout) {
    const auto u = [](const char* text) { return QString::fromUtf8(text); };
    QString text;
    if (layout == HelpLayout::Terminal) {
        // Columns, and lines short enough for a terminal.
        const auto columns = [&](const auto& items, qsizetype width) {
            for (const HelpItem& item : items) {
                // leftJustified pads but never cuts: an entry longer than the width would push its
                // own description out of line.
                text += QStringLiteral("  ") + u(item.what).leftJustified(width) +
                        QLatin1Char(' ') + u(item.says) + QLatin1Char('\n');
            }
        };
        text += QStringLiteral("Použití: ") + u(kUsage) + QLatin1Char('\n') + u(kWhat) +
                QStringLiteral("\n\nVolby:\n");
        // The longest option entries, such as "--allow-sleep", have 13 characters, so 14 keeps the
        // descriptions aligned; a longer entry needs a wider column.
        columns(kOptions, 14);
        text += QLatin1Char('\n') + u(kLaterStart[0]) + QLatin1Char('\n') + u(kLaterStart[1]) +
                QStringLiteral("\n\n") + u(kQueryCodes[0]) + QLatin1Char('\n') + u(kQueryCodes[1]) +
                QStringLiteral("\n\nPříklady:\n");
        // The longer example has 27 characters, hence 28.
        columns(kExamples, 28);
        return text;
    }
    // A message box sets the text in a proportional font and wraps it to
    // its width: no columns, and each option at the start of its own line,
    // where a wrap never splits it.
    const auto lines = [&](const auto& items) {
        for (const HelpItem& item : items) {
            text += u(item.what) + QStringLiteral(" – ") + u(item.says) + QLatin1Char('\n');
        }
    };
    text += QStringLiteral("Použití:\n") + u(kUsage) + QStringLiteral("\n\n") + u(kWhat) +
            QStringLiteral("\n\nVolby:\n");
    lines(kOptions);
    text += QLatin1Char('\n') + u(kLaterStart[0]) + QLatin1Char(' ') + u(kLaterStart[1]) +
            QStringLiteral("\n\n") + u(kQueryCodes[0]) + QLatin1Char(' ') + u(kQueryCodes[1]) +
            QStringLiteral("\n\nPříklady:\n");
    lines(kExamples);
    return text;
}

// Each refusal in parseCommandLine ends here, so all of them carry the help hint and exit with
// kBadCommandLine; the request stays at its defaults.
CommandLine error(const QString& message) {
    CommandLine result;
    result.outcome = CommandLine::Outcome::Error;
    result.text = message + kHelpHint;
    result.exitCode = kBadCommandLine;
    return result;
}

QString quoted(const QString& text) {
    return QStringLiteral("„") + text + QStringLiteral("“");
}

} // namespace

// Unknown options, unexpected arguments and a repeated --in or --at are refused even beside
// --help. A clash of --in with --at, or a bad time, is looked at only after help and version, so
// "--help --in x" still shows the help.
CommandLine parseCommandLine(const QStringList& arguments, const scheduling::TimeSettings& settings,
                             HelpLayout layout) {
    QCommandLineParser parser;
    // Makes "-in 0:10" mean "--in 0:10" instead of the short options i and n; the scan below
    // accepts one dash or two to match.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption in(QStringLiteral("in"), QString(), QStringLiteral("H:MM:SS"));
    const QCommandLineOption at(QStringLiteral("at"), QString(), QStringLiteral("H:MM:SS"));
    const QCommandLineOption hidden(QStringLiteral("hidden"));
    const QCommandLineOption noWarning(QStringLiteral("no-warning"));
    const QCommandLineOption allowSleep(QStringLiteral("allow-sleep"));
    const QCommandLineOption status(QStringLiteral("status"));
    const QCommandLineOption cancel(QStringLiteral("cancel"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QList<QCommandLineOption> options{in,     at,     hidden, noWarning, allowSleep,
                                            status, cancel, help,   version};
    parser.addOptions(options);

    // Qt's own messages are English; every mistake Qt would report is found
    // here first and named in Czech, as the user spelled it. Which names
    // take a value is read off the options declared above.
    QStringList valued;
    QStringList flags;
    for (const QCommandLineOption& option : options) {
        (option.valueName().isEmpty() ? flags : valued) << option.names();
    }
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--")) {
            break; // the rest is positional
        }
        // A plain word or a lone "-" is no option; the parser collects it as positional, and it is
        // refused further down.
        if (!a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            continue;
        }
        const qsizetype equals = a.indexOf(QLatin1Char('='));
        const QString written = equals < 0 ? a : a.left(equals);
        // For "--in=0:10", `written` is "--in" and `name` is "in"; for "-h" the name is "h".
        const QString name = written.mid(written.startsWith(QLatin1String("--")) ? 2 : 1);
        if (valued.contains(name)) {
            // Only a missing argument is caught here. "--in=" has an equals sign and passes, and
            // its empty value goes on to ParseTime.
            if (equals < 0 && i + 1 == arguments.size()) {
                return error(
                    QStringLiteral("Volba --%1 potřebuje čas (H:MM:SS nebo H:MM).").arg(name));
            }
            if (equals < 0) {
                // Without this skip, the value in "--in -5" would be reported as an unknown option
                // rather than as a bad time.
                ++i; // its value, whatever it looks like
            }
        } else if (flags.contains(name)) {
            if (equals >= 0) {
                return error(QStringLiteral("Volba %1 nepřijímá hodnotu.").arg(quoted(written)));
            }
        } else {
            return error(QStringLiteral("Neznámá volba %1.").arg(quoted(written)));
        }
    }
    // Windows' own way to ask for help, from cmd.exe.
    if (arguments.size() == 2 && arguments.at(1) == QLatin1String("/?")) {
        return {CommandLine::Outcome::Help, {}, helpText(layout), 0};
    }
    // parse() only returns false on a mistake, where process() would print Qt's message and end
    // the process itself. The scan should leave nothing to fail, so this text is general.
    if (!parser.parse(arguments)) {
        return error(QStringLiteral("Chybný příkazový řádek."));
    }
    // Arguments after "--" land here too.
    if (!parser.positionalArguments().isEmpty()) {
        return error(QStringLiteral("Nečekaný argument %1.")
                         .arg(quoted(parser.positionalArguments().front())));
    }
    // value() would silently take the last of several, so "--in 0:10 --in 0:20" is refused rather
    // than guessed at. Repeated switches such as --hidden are harmless and pass.
    for (const auto* option : {&in, &at}) {
        if (parser.values(*option).size() > 1) {
            return error(
                QStringLiteral("Volba --%1 je zadána víckrát.").arg(option->names().front()));
        }
    }
    if (parser.isSet(help)) {
        return {CommandLine::Outcome::Help, {}, helpText(layout), 0};
    }
    if (parser.isSet(version)) {
        return {CommandLine::Outcome::Version,
                {},
                QStringLiteral("Zhasník systému %1").arg(QStringLiteral(ZHASNIK_VERSION)),
                0};
    }
    if (parser.isSet(in) && parser.isSet(at)) {
        return error(QStringLiteral("Volby --in a --at nelze zadat spolu."));
    }
    // A question stands alone: it changes nothing else.
    for (const auto* question : {&status, &cancel}) {
        // optionNames() lists an option as often as it was given, so "--status --status" is
        // refused as well.
        if (parser.isSet(*question) && parser.optionNames().size() > 1) {
            return error(QStringLiteral("Volbu --%1 nelze spojit s jinou volbou.")
                             .arg(question->names().front()));
        }
    }
    // At most one of the two is set by now. The outcome stays Run, as the caller must still reach
    // the running program to ask it.
    if (parser.isSet(status) || parser.isSet(cancel)) {
        CommandLine asked;
        asked.request.query = parser.isSet(status) ? Query::Status : Query::Cancel;
        return asked;
    }

    CommandLine result;
    result.request.hidden = parser.isSet(hidden);
    result.request.noWarning = parser.isSet(noWarning);
    result.request.allowSleep = parser.isSet(allowSleep);
    // Both cannot be set here, so the order of the tests does not matter. With neither, `mode`
    // stays empty and the request schedules nothing, though the switches above still count.
    const QCommandLineOption* timed = parser.isSet(in) ? &in : parser.isSet(at) ? &at : nullptr;
    if (timed != nullptr) {
        const QString name = QStringLiteral("--") + timed->names().front();
        const QString value = parser.value(*timed);
        // A bare number is a time in one tool and minutes or seconds in
        // another; the picker's parser would read hours.
        const QString separator = QString::fromStdString(settings.timeSeparator);
        // With ":" as separator, "--in 5" is refused and "0:05" suggested. The separator comes
        // from the settings, so the suggestion is always in a form this check accepts; if it is
        // empty, the check is skipped.
        if (!value.isEmpty() && !separator.isEmpty() && !value.contains(separator)) {
            const QString example = QStringLiteral("0") + separator + QStringLiteral("05");
            return error(
                QStringLiteral("Neplatný čas %1 u volby %2; zadejte H:MM, např. %3 pro pět "
                               "minut.")
                    .arg(quoted(value), name, example));
        }
        scheduling::TDateTime time = 0.0;
        try {
            // Throws EConvertError for a text it cannot read; caught here, it becomes an ordinary
            // error result.
            time = scheduling::ParseTime(value.toStdString(), settings);
        } catch (const scheduling::EConvertError&) {
            return error(QStringLiteral("Neplatný čas %1 u volby %2; zadejte H:MM:SS nebo H:MM, "
                                        "nejvýše 23:59:59.")
                             .arg(quoted(value), name));
        }
        // The window refuses a zero time in either mode; so does the command line.
        if (scheduling::isZeroTime(time, settings)) {
            // The window's own prompt, followed by the option and value at fault, such as "(--in
            // 0:00)".
            return error(QString::fromUtf8(scheduling::kSetTimePrompt) +
                         QStringLiteral(" (%1 %2)").arg(name, value));
        }
        // `timed` points at one of the local options, not at the copies in `options`, so comparing
        // addresses tells which was given.
        result.request.mode =
            timed == &in ? scheduling::Mode::Countdown : scheduling::Mode::ClockTime;
        result.request.time = time;
    }
    return result;
}

} // namespace app
