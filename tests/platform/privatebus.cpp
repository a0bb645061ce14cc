/*
 * Runs a D-Bus system bus private to a test: a dbus-daemon on a socket in a temporary folder, with
 * python-dbusmock processes on it in place of real services. start() comes first, as it writes the
 * configuration, launches the daemon and puts its address into DBUS_SYSTEM_BUS_ADDRESS, which
 * helpers started later are given as well. Once a mock owns its name, AddMethod calls over the bus
 * give its methods new bodies, and its log file in the folder tells which calls reached it.
 * Starting or altering a service returns false on failure and leaves a reason in error_.
 */
#include "tests/platform/privatebus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

// Every helper process lives at most this long, and dies with the test.
constexpr int kHelperTimeoutSeconds = 90;
// startLogind() waits for this name, and the overrides and inhibitors() send their calls to it, so
// they must all use the same one.
constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";

} // namespace

PrivateSystemBus::PrivateSystemBus() = default;

// The mocks go before the daemon, so that the bus outlives its clients.
PrivateSystemBus::~PrivateSystemBus() {
    for (auto& [key, process] : standIns_) {
        stop(process);
    }
    stop(logind_);
    // pause() reads the daemon's PID, so it must not run if start() gave up before launching one.
    if (daemon_) {
        pause(false); // a stopped daemon would not heed the signal to end
    }
    stop(daemon_);
}

// Returns without waiting for the program to come up; each caller has its own sign of that, a
// printed address or a name on the bus.
std::unique_ptr<QProcess> PrivateSystemBus::spawn(const QString& program, const QStringList& args) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral("timeout"));
    // The limit comes first, as `timeout` expects, giving for instance "timeout 90 dbus-daemon
    // --nofork".
    process->setArguments(QStringList{QString::number(kHelperTimeoutSeconds), program} + args);
    // Runs in the child before the program is loaded. The kernel then sends SIGTERM to `timeout`
    // if the test dies without reaching the destructor.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the helper at this bus and keeps the desktop's session bus out of its sight.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process->setProcessEnvironment(env);
    process->start();
    return process;
}

// Leaves the pointer null, so stopping twice, or stopping what was never started, does nothing.
void PrivateSystemBus::stop(std::unique_ptr<QProcess>& process) {
    if (!process) {
        return;
    }
    if (process->state() != QProcess::NotRunning) {
        process->terminate(); // by its PID; `timeout` passes the signal on
        // Five seconds to end in good order, then SIGKILL. The second wait collects the process
        // before its QProcess is destroyed.
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    process.reset();
}

bool PrivateSystemBus::start() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    const QString socket = dir_.filePath(QStringLiteral("system_bus_socket"));
    const QString config = dir_.filePath(QStringLiteral("system.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        error_ = QStringLiteral("cannot write ") + config;
        return false;
    }
    // %1 becomes the socket's path. The policy lets any user own any name, so a mock started by an
    // ordinary user can take logind's.
    file.write(
        QStringLiteral(
            R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)")
            .arg(socket)
            .toUtf8());
    // Writes out what is still buffered; the daemon reads this file as soon as it starts.
    file.close();
    return startDaemon();
}

// Kept apart from start() so that restart() can use the configuration already written.
bool PrivateSystemBus::startDaemon() {
    const QString config = dir_.filePath(QStringLiteral("system.conf"));
    daemon_ = spawn(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                     QStringLiteral("--print-address")});
    // The daemon prints its address once it listens, so output to read is the sign that it is up.
    // With --nofork it stays the child of `timeout`, where stop() and pause() can reach it.
    if (!daemon_->waitForStarted(5000) || !daemon_->waitForReadyRead(10000)) {
        error_ = QStringLiteral("dbus-daemon did not start: ") +
                 QString::fromLocal8Bit(daemon_->readAllStandardError());
        return false;
    }
    address_ = QString::fromUtf8(daemon_->readLine()).trimmed();
    // Code in this process that looks up the system bus takes the address from here, so it must be
    // set before such code first connects.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
    if (!addressIsOurs()) {
        error_ = QStringLiteral("unexpected bus address ") + address_;
        return false;
    }
    return true;
}

bool PrivateSystemBus::restart() {
    // Noted before stop() clears the pointer. Only logind is started again, with its last idle
    // action, and methods overridden in the old mock have to be overridden anew.
    const bool hadLogind = logind_ != nullptr;
    stop(logind_);
    stop(daemon_);
    return startDaemon() && (!hadLogind || startLogind(idleAction_));
}

// Freezes the daemon or lets it go on. While stopped it keeps its sockets open but answers
// nothing, so clients wait instead of getting an error.
void PrivateSystemBus::pause(bool stopped) {
    // The daemon is the child of the `timeout` that bounds it, which does
    // not pass SIGSTOP on.
    const QString pid = QString::number(daemon_->processId());
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly)) {
        return;
    }
    for (const QByteArray& child : children.readAll().split(' ')) {
        // The text after the last space is empty and converts to 0. It must be skipped, as kill()
        // with PID 0 would signal the test's own process group.
        if (const int id = child.trimmed().toInt(); id > 0) {
            ::kill(id, stopped ? SIGSTOP : SIGCONT);
        }
    }
}

// Nobody listens at this path, so connecting fails, yet it lies in the test's folder and
// addressIsOurs() still holds. The daemon itself keeps running.
void PrivateSystemBus::pointAtMissingSocket() {
    address_ = QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("nobody_here"));
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
}

// Reads the environment and not address_, because the environment is what code looking for the
// system bus goes by.
bool PrivateSystemBus::addressIsOurs() const {
    const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    const QString ours = QStringLiteral("unix:path=") + dir_.path() + QLatin1Char('/');
    // The slash at the end of the prefix keeps a folder "/tmp/ab" from matching "/tmp/abc". A
    // semicolon would separate several addresses to be tried in turn, and a later one could lead
    // to another bus.
    return dir_.isValid() && address.startsWith(ours) && !address.contains(QLatin1Char(';'));
}

bool PrivateSystemBus::startLogind(const QString& idleAction) {
    idleAction_ = idleAction;
    // The idle action goes to the logind template as JSON. The log named last is the one
    // powerOffCalls() reads.
    logind_ = spawn(QStringLiteral(ZHASNIK_SYSTEM_PYTHON),
                    {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                     QStringLiteral("--template"), QStringLiteral("logind"), QStringLiteral("-p"),
                     QStringLiteral("{\"IdleAction\": \"%1\"}").arg(idleAction),
                     QStringLiteral("-l"), dir_.filePath(QStringLiteral("logind.log"))});
    // Until the mock owns the name, calls to it would fail as to an unknown service.
    if (!waitForName(QString::fromLatin1(kLogindName), *logind_)) {
        error_ = QStringLiteral("fake logind did not come up: ") +
                 QString::fromLocal8Bit(logind_->readAllStandardError());
        return false;
    }
    return true;
}

// Asks every 50 ms, for at most 20 seconds, and stops asking once the owner counts as not running.
bool PrivateSystemBus::waitForName(const QString& name, const QProcess& owner) {
    const QString probe = QStringLiteral("zhasnik-test-probe");
    bool up = false;
    {
        // A named connection of its own, since Qt keeps its shared system bus connection for the
        // life of the process. The inner block destroys this object before the name is
        // disconnected below.
        QDBusConnection bus = QDBusConnection::connectToBus(address_, probe);
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && owner.state() != QProcess::NotRunning) {
            if (bus.interface()->isServiceRegistered(name)) {
                up = true;
                break;
            }
            QThread::msleep(50);
        }
    }
    // Connecting again under a name still in use would return the old connection, which after a
    // restart leads to a bus that is gone.
    QDBusConnection::disconnectFromBus(probe);
    return up;
}

bool PrivateSystemBus::startStandIn(const QString& key, const QString& name, const QString& path,
                                    const QString& interface) {
    auto& process = standIns_[key];
    stop(process);
    process =
        spawn(QStringLiteral(ZHASNIK_SYSTEM_PYTHON),
              {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"), name,
               path, interface, QStringLiteral("-l"), dir_.filePath(key + QStringLiteral(".log"))});
    if (!waitForName(name, *process)) {
        error_ = name + QStringLiteral(" did not come up: ") +
                 QString::fromLocal8Bit(process->readAllStandardError());
        return false;
    }
    return true;
}

// An unknown key gets an empty entry, which stop() passes over. The log stays, so standInLog() can
// still be read afterwards.
void PrivateSystemBus::stopStandIn(const QString& key) {
    stop(standIns_[key]);
}

// An empty list means either that nothing was logged or that there is no log file.
QStringList PrivateSystemBus::standInLog(const QString& key) const {
    QFile log(dir_.filePath(key + QStringLiteral(".log")));
    QStringList lines;
    if (log.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : log.readAll().split('\n')) {
            if (!line.isEmpty()) {
                lines << QString::fromUtf8(line);
            }
        }
    }
    return lines;
}

bool PrivateSystemBus::failPowerOff(const QString& errorName, const QString& message) {
    // Both texts land between single quotes in Python code, so neither may contain one. Passing
    // them to arg() together fills the places in one go, so a "%2" inside the message stays as it
    // is.
    return overridePowerOff(QStringLiteral("raise dbus.exceptions.DBusException('%1', name='%2')")
                                .arg(message, errorName));
}

bool PrivateSystemBus::answerPowerOffAfter(int ms) {
    // Dividing by 1000.0 keeps the fraction: 1500 becomes time.sleep(1.5).
    return overridePowerOff(QStringLiteral("import time\ntime.sleep(%1)").arg(ms / 1000.0));
}

bool PrivateSystemBus::answerCanPowerOff(const QString& answer) {
    // The mock returns whatever the code assigns to `ret`, so "yes" is sent as ret = 'yes'.
    return overrideMethod(QStringLiteral("CanPowerOff"), QString(), QStringLiteral("s"),
                          QStringLiteral("ret = '%1'").arg(answer));
}

// The list is pasted in as a Python literal. Each entry is a tuple of what, who, why, mode, user
// ID and process ID, and "[]" stands for no inhibitors.
bool PrivateSystemBus::listInhibitors(const QString& list) {
    return overrideMethod(QStringLiteral("ListInhibitors"), QString(), QStringLiteral("a(ssssuu)"),
                          QStringLiteral("ret = ") + list);
}

bool PrivateSystemBus::overridePowerOff(const QString& code) {
    // Takes one boolean and returns nothing; a caller that sends other argument types would not
    // match this signature.
    return overrideMethod(QStringLiteral("PowerOff"), QStringLiteral("b"), QString(), code);
}

bool PrivateSystemBus::overrideMethod(const QString& method, const QString& in, const QString& out,
                                      const QString& code) {
    return addMethod(QString::fromLatin1(kLogindName), QString::fromLatin1(kLogindPath),
                     QStringLiteral("org.freedesktop.login1.Manager"), method, in, out, code);
}

bool PrivateSystemBus::addMethod(const QString& name, const QString& path, const QString& interface,
                                 const QString& method, const QString& in, const QString& out,
                                 const QString& code) {
    const QString probe = QStringLiteral("zhasnik-test-mock");
    bool ok = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address_, probe);
        QDBusMessage call = QDBusMessage::createMethodCall(
            name, path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddMethod"));
        // The order is fixed by AddMethod: interface, method, signature in, signature out, code.
        call << interface << method << in << out << code;
        // Blocks until the mock answers, for at most ten seconds, so after a true result the new
        // body is in place for the next call.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
        ok = reply.type() == QDBusMessage::ReplyMessage;
        if (!ok) {
            error_ = reply.errorMessage();
        }
    }
    QDBusConnection::disconnectFromBus(probe);
    return ok;
}

QStringList PrivateSystemBus::inhibitors() {
    const QString probe = QStringLiteral("zhasnik-test-inhibitors");
    QStringList found;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address_, probe);
        const QDBusMessage reply = bus.call(
            QDBusMessage::createMethodCall(
                QString::fromLatin1(kLogindName), QString::fromLatin1(kLogindPath),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors")),
            QDBus::Block, 10000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const auto list = reply.arguments().constFirst().value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString what, who, why, mode;
                uint uid = 0;
                uint pid = 0;
                list.beginStructure();
                // The fields must be read in the order they are sent. The two numbers are left out
                // of the result but still have to be taken off: ('sleep', 'Spánek', 'a', 'block',
                // 1000, 1) gives "sleep Spánek a block".
                list >> what >> who >> why >> mode >> uid >> pid;
                list.endStructure();
                found << QStringList{what, who, why, mode}.join(QLatin1Char(' '));
            }
            list.endArray();
        }
    }
    QDBusConnection::disconnectFromBus(probe);
    return found;
}

// Returns the logged arguments of each PowerOff call, oldest first, or an empty list if there is
// no log.
QStringList PrivateSystemBus::powerOffCalls() const {
    QFile log(dir_.filePath(QStringLiteral("logind.log")));
    QStringList calls;
    if (!log.open(QIODevice::ReadOnly)) {
        return calls;
    }
    for (const QByteArray& line : log.readAll().split('\n')) {
        // The leading space keeps CanPowerOff out, as there a letter comes before "PowerOff". The
        // pattern is nine characters long, so from " PowerOff False" the part after it, trimmed,
        // is "False".
        const int at = line.indexOf(" PowerOff");
        if (at >= 0) {
            calls << QString::fromUtf8(line.mid(at + 9)).trimmed();
        }
    }
    return calls;
}
