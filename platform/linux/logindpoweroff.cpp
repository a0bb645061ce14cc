#include "platform/linux/logindpoweroff.h"
#include "platform/system.h"

#include <QEventLoop>
#include <QMetaObject>

#include <systemd/sd-bus.h>

#include <optional>
#include <string>
#include <utility>

#include <unistd.h>

namespace platform {

namespace {

using scheduling::PowerOffObstacle;

// What logind's or the bus's error says of the cause.
PowerOffObstacle causeOf(const std::string& error) {
    if (error == "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired") {
        return PowerOffObstacle::NeedsPassword;
    }
    if (error == "org.freedesktop.DBus.Error.AccessDenied") {
        return PowerOffObstacle::NotPermitted;
    }
    if (error == "org.freedesktop.login1.BlockedByInhibitorLock") {
        return PowerOffObstacle::Inhibited;
    }
    for (const char* missing :
         {"ServiceUnknown", "NameHasNoOwner", "NoServer", "FileNotFound", "Disconnected"}) {
        if (error == std::string("org.freedesktop.DBus.Error.") + missing) {
            return PowerOffObstacle::ServiceMissing;
        }
    }
    return PowerOffObstacle::Unknown;
}

scheduling::PowerOffOutcome failure(const BusAnswer& answer) {
    return scheduling::PowerOffOutcome::fail(answer.error + ": " + answer.message,
                                             causeOf(answer.error));
}

scheduling::PowerOffReadiness readiness(PowerOffObstacle obstacle) {
    scheduling::PowerOffReadiness r;
    r.obstacle = obstacle;
    return r;
}

// CanPowerOff()'s answer, which takes inhibitors and other sessions into
// account: "challenge" is a password that a request made without
// interaction never gets.
PowerOffObstacle obstacleOf(const std::string& answer) {
    if (answer == "yes") {
        return PowerOffObstacle::None;
    }
    if (answer == "challenge") {
        return PowerOffObstacle::NeedsPassword;
    }
    if (answer == "no") {
        return PowerOffObstacle::NotPermitted;
    }
    if (answer == "na") {
        return PowerOffObstacle::NotSupported;
    }
    return PowerOffObstacle::Unknown;
}

SystemBus::Call managerCall(const char* method, int timeoutMs) {
    SystemBus::Call call;
    call.destination = LogindPowerOff::kService;
    call.path = LogindPowerOff::kPath;
    call.interface = LogindPowerOff::kInterface;
    call.method = method;
    call.timeoutMs = timeoutMs;
    return call;
}

// CanPowerOff()'s answer; Unknown for one of another shape.
PowerOffObstacle readCanPowerOff(const BusAnswer& answer, sd_bus_message* reply) {
    if (reply == nullptr) {
        return causeOf(answer.error);
    }
    const char* text = nullptr;
    if (sd_bus_message_read(reply, "s", &text) < 0 || text == nullptr) {
        return PowerOffObstacle::Unknown;
    }
    return obstacleOf(text);
}

// Who blocks a power-off, from ListInhibitors()'s answer: only a blocking
// shutdown inhibitor of another user's, as logind lets a user's own pass
// and a delay inhibitor only delays.
scheduling::PowerOffReadiness readBlocker(PowerOffObstacle obstacle, sd_bus_message* reply) {
    scheduling::PowerOffReadiness found = readiness(obstacle);
    if (reply == nullptr || sd_bus_message_enter_container(reply, 'a', "(ssssuu)") <= 0) {
        return found;
    }
    const char* what = nullptr;
    const char* who = nullptr;
    const char* why = nullptr;
    const char* mode = nullptr;
    std::uint32_t uid = 0;
    std::uint32_t pid = 0;
    while (sd_bus_message_read(reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0) {
        if (found.obstacle == PowerOffObstacle::Inhibited || std::string(mode) != "block" ||
            uid == ::getuid()) {
            continue;
        }
        const std::string kinds = std::string(":") + what + ":";
        if (kinds.find(":shutdown:") != std::string::npos) {
            found.obstacle = PowerOffObstacle::Inhibited;
            found.blocker = who;
            found.blockerWhy = why;
        }
    }
    return found;
}

// What an asynchronous call answers, waited for in a local event loop.
template <typename Answer, typename Ask> Answer waitFor(Ask ask) {
    std::optional<Answer> answer;
    QEventLoop loop;
    ask([&](const Answer& given) {
        answer = given;
        loop.quit();
    });
    if (!answer) {
        loop.exec();
    }
    return *answer;
}

} // namespace

scheduling::PowerOffOutcome LogindPowerOff::request() {
    return waitFor<scheduling::PowerOffOutcome>(
        [this](Done done) { requestAsync(std::move(done)); });
}

scheduling::PowerOffReadiness LogindPowerOff::check() {
    return waitFor<scheduling::PowerOffReadiness>(
        [this](Checked done) { checkAsync(std::move(done)); });
}

void LogindPowerOff::post(std::function<void()> then) {
    QMetaObject::invokeMethod(&pending_, std::move(then), Qt::QueuedConnection);
}

void LogindPowerOff::requestAsync(Done done) {
    SystemBus::Call call = managerCall("PowerOff", kTimeoutMs);
    call.write = [](sd_bus_message* m) { return sd_bus_message_append(m, "b", 0); };
    call.read = [this, done = std::move(done)](const BusAnswer& answer, sd_bus_message*) {
        const scheduling::PowerOffOutcome outcome =
            answer.error.empty() ? scheduling::PowerOffOutcome::accept() : failure(answer);
        post([done, outcome] { done(outcome); });
    };
    bus_.call(std::move(call));
}

void LogindPowerOff::checkAsync(Checked done) {
    if (nextCheck_) {
        (*std::exchange(nextCheck_, std::nullopt))(readiness(PowerOffObstacle::Unknown));
    }
    nextCheck_ = std::move(done);
    if (!checking_) {
        checkNext();
    }
}

void LogindPowerOff::checkNext() {
    if (!nextCheck_) {
        checking_ = false;
        return;
    }
    checking_ = true;
    // Answered, the next that waits is asked before the answer is handed
    // on: that may open a box with a loop of its own, and checks asked
    // meanwhile (a refusal's waiting looks again every 30 s) must go out.
    Checked done = [this, asked = *std::exchange(nextCheck_, std::nullopt)](
                       const scheduling::PowerOffReadiness& found) {
        checkNext();
        asked(found);
    };
    SystemBus::Call call = managerCall("CanPowerOff", kCheckTimeoutMs);
    call.read = [this, done](const BusAnswer& answer, sd_bus_message* reply) {
        const PowerOffObstacle obstacle = readCanPowerOff(answer, reply);
        post([this, done, obstacle] {
            if (obstacle == PowerOffObstacle::NeedsPassword ||
                obstacle == PowerOffObstacle::NotPermitted) {
                // Perhaps for an inhibitor: who holds it, and why.
                askInhibitors(obstacle, done);
                return;
            }
            done(readiness(obstacle));
        });
    };
    bus_.call(std::move(call));
}

void LogindPowerOff::askInhibitors(PowerOffObstacle obstacle, Checked done) {
    SystemBus::Call call = managerCall("ListInhibitors", kCheckTimeoutMs);
    call.read = [this, obstacle, done = std::move(done)](const BusAnswer&, sd_bus_message* reply) {
        const scheduling::PowerOffReadiness found = readBlocker(obstacle, reply);
        post([done, found] { done(found); });
    };
    bus_.call(std::move(call));
}

std::unique_ptr<scheduling::PowerOff> makePowerOff() {
    return std::make_unique<LogindPowerOff>();
}

} // namespace platform
