/*
 * Feeds argument lists to parseCommandLine and checks the CommandLine it returns: outcome,
 * request, text and exit code. Good and bad lines sit in tables that pair the arguments with the
 * result wanted, and a helper puts the program name in front and supplies the time settings. The
 * parser hands everything back as a value, so the tests share no state and can run in any order.
 * The wanted texts are Czech and written out here, so a change of wording in the parser has to be
 * made here too.
 */
#include "app/commandline.h"

#include "scheduling/datetime.h"
#include "scheduling/timesettings.h"

#include <QRegularExpression>

#include "tests/common/testkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using app::CommandLine;
using app::HelpLayout;
using app::parseCommandLine;
using app::StartRequest;
using scheduling::Mode;

namespace {

using testkit::at;

// Builds the whole list that the parser takes, program name included, so the tables hold only what
// a user would type after it. The default settings are made afresh for each call that passes none.
CommandLine parse(const std::vector<const char*>& args,
                  const scheduling::TimeSettings& settings = scheduling::TimeSettings::builtFor()) {
    QStringList list{QStringLiteral("zhasnik")};
    for (const char* a : args) {
        list << QString::fromUtf8(a);
    }
    return parseCommandLine(list, settings);
}

// Holds nothing; it only groups the tests under one name.
class CommandLineTest : public ::testing::Test {};

} // namespace

TEST_F(CommandLineTest, GoodLinesGiveTheirRequest) {
    // The request is filled by position: mode, time, hidden, no warning, allow sleep, query.
    // Members left out keep their defaults, so {Mode::ClockTime, at(23, 30, 0), false, false,
    // true} turns on only the fifth. A field added in the middle of StartRequest would shift these
    // values.
    struct Case {
        std::vector<const char*> args;
        StartRequest request;
    };
    // Two numbers are hours and minutes, never minutes and seconds: "1:30" is an hour and a half.
    // The value may follow as the next argument or after "=", one dash does for a long name, and
    // the options may come in either order.
    const std::vector<Case> cases = {
        {{}, {}},
        {{"--hidden"}, {std::nullopt, 0.0, true}},
        {{"--in", "0:00:03"}, {Mode::Countdown, at(0, 0, 3), false}},
        {{"--in", "1:30"}, {Mode::Countdown, at(1, 30, 0), false}},
        {{"--in=0:10"}, {Mode::Countdown, at(0, 10, 0), false}},
        {{"--at", "23:59:59", "--hidden"}, {Mode::ClockTime, at(23, 59, 59), true}},
        {{"--hidden", "--at", "7:05"}, {Mode::ClockTime, at(7, 5, 0), true}},
        {{"-in", "0:01"}, {Mode::Countdown, at(0, 1, 0), false}},
        {{"--in", "0:10", "--no-warning"}, {Mode::Countdown, at(0, 10, 0), false, true}},
        {{"--at", "23:30", "--allow-sleep"}, {Mode::ClockTime, at(23, 30, 0), false, false, true}},
        {{"--status"}, {std::nullopt, 0.0, false, false, false, app::Query::Status}},
        {{"--cancel"}, {std::nullopt, 0.0, false, false, false, app::Query::Cancel}},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse(c.args);
        // front() on an empty vector is undefined, so the case without arguments gets a name of
        // its own.
        const std::string name = c.args.empty() ? "(none)" : c.args.front();
        // The text is printed too, because on a refusal it holds the parser's reason.
        EXPECT_EQ(line.outcome, CommandLine::Outcome::Run) << name << line.text.toStdString();
        EXPECT_EQ(line.request, c.request) << name;
        EXPECT_EQ(line.exitCode, 0) << name;
    }
}

TEST_F(CommandLineTest, BadLinesNameWhatIsWrongAndExitWithTwo) {
    struct Case {
        std::vector<const char*> args;
        const char* message; // the start of the message
    };
    // Each message is matched as a prefix, so an entry may stop once it has told its case apart.
    // "25:00" is out of range, while "5" and "23" lack the minutes and get a hint at H:MM instead.
    // Zero is refused for --at as well as --in, so midnight cannot be asked for as 0:00. "-hv" is
    // refused whole, not split into -h and -v.
    const std::vector<Case> cases = {
        {{"--in", "25:00"},
         "Neplatný čas „25:00“ u volby --in; zadejte H:MM:SS nebo H:MM, nejvýše 23:59:59."},
        {{"--at", "1:60"}, "Neplatný čas „1:60“ u volby --at"},
        {{"--in", "deset"}, "Neplatný čas „deset“ u volby --in"},
        {{"--in", ""}, "Neplatný čas „“ u volby --in"},
        {{"--in", "5"}, "Neplatný čas „5“ u volby --in; zadejte H:MM, např. 0:05 pro pět minut."},
        {{"--at", "23"}, "Neplatný čas „23“ u volby --at; zadejte H:MM"},
        {{"--in"}, "Volba --in potřebuje čas"},
        {{"--hidden", "--at"}, "Volba --at potřebuje čas"},
        {{"-in"}, "Volba --in potřebuje čas"},
        {{"--hidden", "-at"}, "Volba --at potřebuje čas"},
        {{"--hidden=1"}, "Volba „--hidden“ nepřijímá hodnotu."},
        {{"--no-warning=yes"}, "Volba „--no-warning“ nepřijímá hodnotu."},
        {{"--status", "--hidden"}, "Volbu --status nelze spojit s jinou volbou."},
        {{"--in", "0:10", "--cancel"}, "Volbu --cancel nelze spojit s jinou volbou."},
        {{"--in", "0:10", "-help=yes"}, "Volba „-help“ nepřijímá hodnotu."},
        {{"--in", "0:00:00"}, "Nastavte čas vypnutí! (--in 0:00:00)"},
        {{"--at", "0:00"}, "Nastavte čas vypnutí! (--at 0:00)"},
        {{"--in", "0:10", "--at", "12:00"}, "Volby --in a --at nelze zadat spolu."},
        {{"--in", "0:10", "--in", "0:20"}, "Volba --in je zadána víckrát."},
        {{"--shutdown"}, "Neznámá volba „--shutdown“."},
        {{"-s"}, "Neznámá volba „-s“."},
        {{"-hv"}, "Neznámá volba „-hv“."},
        {{"--in", "0:10", "--bogus=3"}, "Neznámá volba „--bogus“."},
        {{"0:10"}, "Nečekaný argument „0:10“."},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse(c.args);
        const std::string name = c.args.front();
        EXPECT_EQ(line.outcome, CommandLine::Outcome::Error) << name;
        EXPECT_EQ(line.exitCode, 2) << name;
        EXPECT_TRUE(line.text.startsWith(QString::fromUtf8(c.message)))
            << name << ": " << line.text.toStdString();
        // With the start matched above and the end here, the middle of a long message is left
        // free.
        EXPECT_TRUE(line.text.endsWith("zhasnik --help")) << name;
        // Never the parser's own English.
        EXPECT_FALSE(
            line.text.contains(QRegularExpression(QStringLiteral("Missing|Unexpected|Unknown"))))
            << name << ": " << line.text.toStdString();
        // A refused line must not leave half a request behind: "--in 0:10 --cancel" has a good
        // time in it, yet the request stays at its defaults.
        EXPECT_EQ(line.request, StartRequest{}) << name;
    }
}

TEST_F(CommandLineTest, HelpAndVersionWinOverTheRestAndExitWithZero) {
    // The option comes after a valid --in, which shows that help is chosen although there is a
    // countdown to start.
    for (const char* option : {"--help", "-h"}) {
        const CommandLine line = parse({"--in", "0:10", option});
        EXPECT_EQ(line.outcome, CommandLine::Outcome::Help) << option;
        EXPECT_TRUE(line.text.contains("--in H:MM:SS")) << option;
        EXPECT_TRUE(line.text.contains("--hidden")) << option;
        EXPECT_EQ(line.exitCode, 0);
    }
    // As cmd.exe users ask for it.
    const CommandLine asked = parse({"/?"});
    EXPECT_EQ(asked.outcome, CommandLine::Outcome::Help);
    EXPECT_EQ(asked.text, parse({"--help"}).text);
    // "/?" asks for help only when it stands alone; after other arguments it is an error, unlike
    // --help.
    EXPECT_EQ(parse({"--in", "0:10", "/?"}).outcome, CommandLine::Outcome::Error);
    const CommandLine version = parse({"--version"});
    EXPECT_EQ(version.outcome, CommandLine::Outcome::Version);
    EXPECT_EQ(version.text, "Zhasník systému 1.0");
}

TEST_F(CommandLineTest, HelpForAMessageBoxHasNoColumnsAndEachOptionStartsALine) {
    const QString terminal = parse({"--help"}).text;
    // Calls the parser directly, since the helper above has no parameter for the layout.
    const QString box =
        parseCommandLine({"zhasnik", "--help"}, scheduling::TimeSettings::builtFor(),
                         HelpLayout::MessageBox)
            .text;
    // A proportional font would break columns: no runs of spaces, no indent.
    EXPECT_FALSE(box.contains(QStringLiteral("  "))) << box.toStdString();
    const QStringList lines = box.split(QLatin1Char('\n'));
    for (const char* item : {"--in H:MM:SS – ", "--at H:MM:SS – ", "--hidden – ", "--no-warning – ",
                             "--allow-sleep – ", "-h, --help – ", "-v, --version – ",
                             "zhasnik --in 0:10 – ", "zhasnik --at 23:30 --hidden – "}) {
        // The item has to open a line, not just occur somewhere: a description that mentions an
        // option would not do.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith(item);
        })) << item;
    }
    // What it says is what the terminal says.
    for (const char* said : {"vypnout za zadanou dobu (také H:MM); odpočet se hned spustí",
                             "neupozorňovat minutu před vypnutím (platí, dokud program běží)",
                             "dovolit počítači usnout, než se vypne (jen pro toto vypnutí)",
                             "zobrazit verzi programu", "vypnout počítač ve 23:30 a skrýt okno"}) {
        EXPECT_TRUE(terminal.contains(QString::fromUtf8(said))) << said;
        EXPECT_TRUE(box.contains(QString::fromUtf8(said))) << said;
    }
    // Each option and example is said in one form, the infinitive (in Czech
    // it ends in -t: "vypnout", "po spuštění skrýt"), not a third person
    // ("zobrazí", "vypne") beside it.
    int said = 0;
    for (const QString& line : lines) {
        // The first spaced dash parts the option or example from its description; lines without
        // one, having nothing to check, are passed over.
        const qsizetype dash = line.indexOf(QStringLiteral(" – "));
        if (dash < 0) {
            continue;
        }
        // Skips the dash with its two spaces, then keeps the text up to the first comma, semicolon
        // or bracket. "dovolit počítači usnout, než se vypne" becomes "dovolit počítači usnout",
        // so the "vypne" of the side clause is not judged.
        const QString clause =
            line.mid(dash + 3).section(QRegularExpression(QStringLiteral("[,;(]")), 0, 0);
        const QStringList words = clause.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Any word will do, because the infinitive need not come first, as in "po spuštění skrýt".
        EXPECT_TRUE(std::any_of(words.begin(), words.end(), [](const QString& w) {
            return w.endsWith(QLatin1Char('t'));
        })) << line.toStdString();
        // Only the first word is tested for a third person ending. Later words may well end in
        // "e", as "ve" does in "vypnout počítač ve 23:30".
        EXPECT_FALSE(words.front().endsWith(QChar(0x00ED)) ||
                     words.front().endsWith(QLatin1Char('e')))
            << line.toStdString();
        ++said;
    }
    // Without a count the loop would pass even if no line had a dash. An option or example added
    // to the help raises this number.
    EXPECT_EQ(said, 11);
}

TEST_F(CommandLineTest, TimesAreReadWithTheLocaleSettings) {
    scheduling::TimeSettings dotted = scheduling::TimeSettings::builtFor();
    // The separator set here replaces the colon and does not join it: "0.05" now reads as five
    // minutes and "0:05" is refused.
    dotted.timeSeparator = ".";
    EXPECT_EQ(parse({"--in", "0.05"}, dotted).request.time, at(0, 5, 0));
    EXPECT_EQ(parse({"--in", "0:05"}, dotted).outcome, CommandLine::Outcome::Error);
}
