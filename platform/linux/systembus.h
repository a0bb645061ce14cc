#pragma once

// The system bus, reached through sd-bus on a thread of its own. QtDBus
// makes every connection on the one thread that carries the session bus's
// traffic too, so a stopped or hung system bus would stall the tray, the
// notice and the channel; here nothing else waits on it. One connection,
// made at the first call and kept, so that a power-off goes out at the
// moment without a handshake first; made anew after the bus drops it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sd_bus;
struct sd_bus_message;

namespace platform {

// What a method call got, as read on the bus's thread.
struct BusAnswer {
    // Empty for a reply; an error's name and text otherwise.
    std::string error;
    std::string message;
    // The unique name of the connection that answered (empty for an error
    // the library made up: no answer in time, no bus).
    std::string sender;
};

class SystemBus {
public:
    struct Call {
        std::string destination;
        std::string path;
        std::string interface;
        std::string method;
        // Appends the arguments; none when empty. Returns a negative errno
        // where it could not.
        std::function<int(sd_bus_message*)> write;
        int timeoutMs = 0;
        // Runs on the bus's thread with the answer and, for a reply, its
        // message to read; it hands what it read to whoever waits.
        std::function<void(const BusAnswer&, sd_bus_message* reply)> read;
    };

    SystemBus();
    // Ends the thread: calls still on their way answer nobody.
    ~SystemBus();
    SystemBus(const SystemBus&) = delete;
    SystemBus& operator=(const SystemBus&) = delete;

    // Sends `call` from the bus's thread; its read() runs exactly once,
    // with the reply, the error, or a made-up error where the bus gave no
    // answer in the call's time (a bus still shaking hands included).
    void call(Call call);

    // How many connections were opened so far (benches, tests).
    int connectionsOpened() const;

private:
    struct Pending {
        Call call;
        std::chrono::steady_clock::time_point deadline;
        // Sent once more on a new connection where this one drops before
        // it answers: a bus restarted between two calls.
        bool resent = false;
    };

    void run();
    void send(Pending pending);
    void process();
    void expire();
    void wait();
    // Closes the connection; what it still owed an answer goes once more on
    // the next one, or fails where it went once more already.
    void dropConnection();
    void sendAgainOrFail(Pending pending, const std::string& message);
    // The library's call back with an answer, on the bus's thread.
    void answered(sd_bus_message* m);
    friend struct Answered;
    static void fail(const Call& call, const std::string& name, const std::string& message);

    mutable std::mutex mutex_;
    std::vector<Pending> queue_;
    bool stopping_ = false;
    int opened_ = 0;
    int wake_ = -1; // an eventfd: new calls, or the end

    // The bus's thread's own.
    sd_bus* bus_ = nullptr;
    // By the cookie of the call on the connection of the moment.
    std::map<std::uint64_t, Pending> pending_;
    std::thread thread_;
};

} // namespace platform
