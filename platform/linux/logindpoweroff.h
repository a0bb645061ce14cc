#pragma once

#include "platform/linux/systembus.h"
#include "scheduling/ports.h"

#include <QObject>

#include <functional>
#include <optional>

namespace platform {

// Asks systemd-logind on the system bus to power off, never interactively:
// nobody may be at the machine to answer a password prompt. Over a
// connection of its own, kept from the first check (the one at arming) on.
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

    // How many connections to the system bus it has made (tests).
    int connectionsOpened() const { return bus_.connectionsOpened(); }

    static constexpr const char* kService = "org.freedesktop.login1";
    static constexpr const char* kPath = "/org/freedesktop/login1";
    static constexpr const char* kInterface = "org.freedesktop.login1.Manager";
    static constexpr int kTimeoutMs = 10'000;
    // A check that takes longer tells nothing, and raises no doubt.
    static constexpr int kCheckTimeoutMs = 5'000;

private:
    // Checks one at a time: one asked while another is on its way waits
    // for it, and only the latest waiting is asked then; the ones it
    // replaced are answered Unknown at once.
    void checkNext();
    void askInhibitors(scheduling::PowerOffObstacle obstacle, Checked done);
    // Hands `then` to the window's thread, unless the adapter is gone by then.
    void post(std::function<void()> then);

    // The context of the answers on their way to the window's thread:
    // gone with the adapter, they call nobody back.
    QObject pending_;
    // Declared after the context, so that its thread ends before that goes.
    SystemBus bus_;
    bool checking_ = false;
    std::optional<Checked> nextCheck_;
};

} // namespace platform
