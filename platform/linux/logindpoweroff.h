#pragma once

#include "scheduling/ports.h"

#include <QDBusError>
#include <QObject>
#include <QString>

#include <functional>

namespace platform {

// Asks systemd-logind on the system bus to power off, never interactively:
// nobody may be at the machine to answer a password prompt.
class LogindPowerOff : public scheduling::PowerOff {
public:
    // Waits for the answer in a local event loop (tests, tools); the program
    // asks without waiting.
    scheduling::PowerOffOutcome request() override;
    // The answer comes through the event loop: logind may take up to the
    // timeout to answer, and the window, the clock and the channel go on.
    void requestAsync(Done done) override;
    // Asks logind's CanPowerOff() and, where it says no, ListInhibitors()
    // for who blocks it; through the event loop too.
    scheduling::PowerOffReadiness check() override;
    void checkAsync(Checked done) override;

    static constexpr const char* kService = "org.freedesktop.login1";
    static constexpr const char* kPath = "/org/freedesktop/login1";
    static constexpr const char* kInterface = "org.freedesktop.login1.Manager";
    static constexpr int kTimeoutMs = 10'000;
    // A check that takes longer tells nothing, and raises no doubt.
    static constexpr int kCheckTimeoutMs = 5'000;

private:
    // Runs `then` with the name of a new connection to the system bus once
    // it is made, or `failed` with why it could not be; never once the
    // adapter is gone.
    void onConnection(std::function<void(const QString& name)> then,
                      std::function<void(const QDBusError& why)> failed);
    // Asks logind over the connection `name`, once it is made.
    void call(const QString& name, Done done);
    void checkOver(const QString& name, Checked done);
    void askInhibitors(const QString& name, scheduling::PowerOffObstacle obstacle, Checked done);

    // Owns the calls awaiting their answer: gone with the adapter, they call
    // nobody back.
    QObject pending_;
};

} // namespace platform
