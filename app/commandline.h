#pragma once

// The command line: start with a power-off already scheduled, and hide to the
// tray. Read with the program's own time texts, so a value means what it
// would mean typed into the picker.

#include "scheduling/datetime.h"
#include "scheduling/mode.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace app {

// What a later start asks of the program that runs, rather than telling it.
enum class Query {
    None,
    Status, // --status: the state in one line, exit 0 when armed
    Cancel, // --cancel: disarmed as Reset does; says what it cancelled
};

// How a question's start ends.
inline constexpr int kQueryNotArmed = 1;  // nothing armed (or nothing cancelled)
inline constexpr int kQueryNoProgram = 3; // no program runs
// It runs but did not answer (stopped, too busy, another version): nothing
// is known of what is set, so no script may read it as "nothing armed".
inline constexpr int kQueryNoAnswer = 4;

struct StartRequest {
    // --in (a countdown) or --at (a clock time); none asked for: nothing set.
    std::optional<scheduling::Mode> mode;
    scheduling::TDateTime time = 0.0; // the duration or the clock time
    bool hidden = false;
    bool noWarning = false; // --no-warning: none a minute before, from now on
    // --allow-sleep: the machine may sleep before the moment of this schedule
    bool allowSleep = false;
    Query query = Query::None;

    bool operator==(const StartRequest&) const = default;
};

struct CommandLine {
    enum class Outcome {
        Run,     // go on with `request`
        Help,    // show `text`, exit 0
        Version, // show `text`, exit 0
        Error,   // show `text`, exit `exitCode`, no window
    };
    Outcome outcome = Outcome::Run;
    StartRequest request;
    QString text;
    int exitCode = 0;
};

inline constexpr int kBadCommandLine = 2;

// Where the help is read: a terminal's fixed-pitch columns, or a message box
// that sets it in a proportional font and wraps it.
enum class HelpLayout { Terminal, MessageBox };

// `arguments` as the program got them, the program's name first; times are
// read with `settings`, as the picker reads them.
CommandLine parseCommandLine(const QStringList& arguments, const scheduling::TimeSettings& settings,
                             HelpLayout layout = HelpLayout::Terminal);

} // namespace app
