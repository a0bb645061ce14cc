#pragma once

// A system bus of the test's own, with a fake logind on it, so that no test
// can reach the machine's real logind.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <memory>

class PrivateSystemBus {
public:
    PrivateSystemBus();
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    // Starts dbus-daemon on a socket in a fresh temporary folder and points
    // DBUS_SYSTEM_BUS_ADDRESS at it. False with error() when it cannot.
    bool start();
    // Stops the bus and the fake logind and starts both again on the same
    // socket, as a restart of the system's bus would.
    bool restart();
    // Stops the bus daemon (SIGSTOP) or lets it go on, as a hung bus.
    void pause(bool stopped);
    // Points DBUS_SYSTEM_BUS_ADDRESS at a socket in the folder that nothing serves.
    void pointAtMissingSocket();
    // Starts the fake logind and waits for its name on the bus; its
    // IdleAction is logind's default, "ignore", unless said.
    bool startLogind(const QString& idleAction = QStringLiteral("ignore"));
    // Makes the fake logind answer PowerOff with this D-Bus error.
    bool failPowerOff(const QString& errorName, const QString& message);
    // Makes it take this long to answer PowerOff, as a busy logind may.
    bool answerPowerOffAfter(int ms);
    // Makes CanPowerOff answer this.
    bool answerCanPowerOff(const QString& answer);
    // Makes ListInhibitors return this Python list of (what, who, why, mode,
    // uid, pid) tuples.
    bool listInhibitors(const QString& list);

    // Starts a stand-in service of the test's own (python3-dbusmock) that
    // owns `name` with an object at `path` and logs every call to it, and
    // waits for the name on the bus. `key` names it for the calls below.
    bool startStandIn(const QString& key, const QString& name, const QString& path,
                      const QString& interface);
    // Stops it by its PID: its name goes from the bus.
    void stopStandIn(const QString& key);
    // Gives the stand-in `method` on `interface`, answering with Python `code`.
    bool addMethod(const QString& name, const QString& path, const QString& interface,
                   const QString& method, const QString& in, const QString& out,
                   const QString& code);
    // The lines the stand-in logged (one a call: time, method, arguments).
    QStringList standInLog(const QString& key) const;

    // The inhibitors the fake logind holds, "what who why mode" each.
    QStringList inhibitors();

    // True only when DBUS_SYSTEM_BUS_ADDRESS names a socket in this test's folder.
    bool addressIsOurs() const;
    // The PowerOff calls the fake logind logged, one argument text each.
    QStringList powerOffCalls() const;
    QString error() const { return error_; }

private:
    bool startDaemon();
    bool overridePowerOff(const QString& code);
    bool overrideMethod(const QString& method, const QString& in, const QString& out,
                        const QString& code);
    std::unique_ptr<QProcess> spawn(const QString& program, const QStringList& args);
    void stop(std::unique_ptr<QProcess>& process);

    QTemporaryDir dir_;
    QString address_;
    QString error_;
    std::unique_ptr<QProcess> daemon_;
    std::unique_ptr<QProcess> logind_;
    QString idleAction_; // the fake logind's, kept over a restart
    std::map<QString, std::unique_ptr<QProcess>> standIns_;
    bool waitForName(const QString& name, const QProcess& owner);
};
