#pragma once

// One program per user: a later start hands its command line to the program
// that runs, over a local socket only this user can reach, and exits.

#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;
class QLockFile;
class QFileSystemWatcher;
class QTimer;

namespace app {

// What a later start sends: its arguments without the program's name, as a
// JSON array of strings on one line, at most this long. The running program
// answers "ok" when it would take them; the sender, if it is still waiting,
// says "go", and only then are they applied. A sender that gave up has closed
// its end and reported failure, so nothing it was told no to ever happens;
// one that said "go" reports success. A question (the state, a cancel) gets
// its answer on the "ok" line after a space: "ok <answer>".
inline constexpr int kMaxHandOverBytes = 4096;
inline constexpr int kHandOverTimeoutMs = 5000;
// Connections served at once; more are closed at once, so that a flood of
// them cannot use up the program's descriptors and close the listener.
inline constexpr int kMaxConnections = 8;

enum class HandOver {
    Delivered,       // the running program took the arguments
    NoneRunning,     // nobody of this user listens: this start is the program
    NotAcknowledged, // someone listens but did not take them
    TooLong          // the program runs, but the arguments exceed what it reads
};

// Tries to give `arguments` to the program that runs on `channel`; what it
// answered beside its "ok" goes to `answer`.
HandOver handOver(const QString& channel, const QStringList& arguments, QString* answer = nullptr);

// Where the lock of the program that listens on `channel` lives: beside a
// socket, or in the user's temporary folder for a pipe's name.
QString instanceLockPath(const QString& channel);

// Probe, then listen, is a race between two starts at the same moment: the
// program holds `lock` for as long as it runs, so exactly one start takes it
// and every other one waits for that program to listen and hands over.
// A lock that cannot be had or used (a full disk, an empty or garbled file,
// something else in its place) costs no wait: a program that listens all the
// same is found by its channel, and the channel is only ever bound where
// nothing stands, so of two such starts one listens and the other hands over.
// NoneRunning: this start is the program.
HandOver claimOrHandOver(QLockFile& lock, const QString& channel, const QStringList& arguments,
                         QString* answer = nullptr);

// The running program's end: hands each well-formed message from this user
// to onArguments; anything else is dropped without an answer.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    enum class Opened {
        Listening,
        Failed,         // the channel cannot be opened here
        AnotherAnswers, // a program listens there already: hand over to it
    };
    Q_ENUM(Opened)

    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens on `channel`, taking over an endpoint left by a program that
    // ended without closing it once a probe finds nobody answering there; a
    // channel somebody answers on is never replaced. The probe does not
    // block: onOpened tells the outcome, at once or later.
    void listen(const QString& channel);

    // The arguments of a later start, without the program's name; what to
    // answer beside the "ok" when they would be taken (empty for nothing),
    // nothing when not. onConfirmed then applies them, once the sender
    // confirmed that it is still there (it then exits with success).
    // What the server tells, all in one way, through callbacks
    // (onArguments answers with a value, which a signal cannot).
    std::function<void(Opened)> onOpened;
    std::function<std::optional<QString>(const QStringList&)> onArguments;
    std::function<void(const QStringList&)> onConfirmed;
    // Arguments told "ok" whose sender never confirmed (it gave up, closed,
    // or said something else): exactly one of the two comes for each "ok".
    std::function<void(const QStringList&)> onAbandoned;

private:
    // Arguments told "ok" and awaiting the sender's "go", per connection.
    using Awaiting = std::shared_ptr<std::optional<QStringList>>;

    bool bindHere();
    void probe(const std::function<void(bool answered)>& done);
    void tryListen(const std::function<void(Opened)>& done);
    void accept();
    // Opens again a listener that was open and closed (it closes when
    // accepting fails) or whose endpoint was deleted or replaced, without
    // blocking; a channel that never opened is left alone.
    void keepListening();
    void reopen(const QString& why);
    void read(QLocalSocket* socket, QTimer* limit, const Awaiting& awaiting);
    void readConfirmation(QLocalSocket* socket, const Awaiting& awaiting);
    void abandon(const Awaiting& awaiting);

    // How often the endpoint is looked at, where no watch on its folder
    // tells (a pipe, a folder that cannot be watched), and where one does.
    static constexpr int kLookEveryMs = 5000;
    static constexpr int kLookWhileWatchedMs = 60000;

    QLocalServer* server_;
    QTimer* look_ = nullptr;
    QFileSystemWatcher* folder_ = nullptr;
    QString channel_;
    // What identifies the endpoint this listener made (see the platform).
    std::string endpoint_;
    bool wasOpen_ = false;
    bool trying_ = false;
    // What went wrong with the listener, once said; empty while all is well.
    QString trouble_;
    int connections_ = 0;
    // The connections in the order they came, to make room at the limit.
    std::vector<QPointer<QLocalSocket>> arrivals_;
    // Closes the oldest connection whose message has not come; false when
    // every one has said its message.
    bool evictUnheard();
};

} // namespace app
