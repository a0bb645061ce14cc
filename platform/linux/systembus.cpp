/*
 * Runs queued D-Bus calls on a worker thread, so that callers get their answers through read()
 * without blocking. call() puts an entry in queue_ and writes to the eventfd; a turn of run()
 * takes the queue, sends it, lets sd-bus dispatch answers, fails what is overdue and sleeps in
 * poll(). A sent call stays in pending_ under its cookie until answered() or expire() takes it
 * out, or a lost connection puts it back in the queue. mutex_ guards queue_, stopping_ and
 * opened_; bus_ and pending_ are touched by the worker alone and need no lock.
 */
#include "platform/linux/systembus.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

const char* const kNoReply = "org.freedesktop.DBus.Error.NoReply";
const char* const kNoServer = "org.freedesktop.DBus.Error.NoServer";

// The library keeps a call's own time once the bus runs; before that (the
// handshake with a bus that stopped) this bound holds, a little later.
constexpr auto kGrace = std::chrono::milliseconds(250);

std::string errnoText(int negativeErrno) {
    return std::strerror(-negativeErrno);
}

} // namespace

// A friend of SystemBus, so that a plain C callback can reach the private answered(); userdata is
// the `this` given in send().
struct Answered {
    static int call(sd_bus_message* m, void* userdata, sd_bus_error* /*error*/) {
        static_cast<SystemBus*>(userdata)->answered(m);
        return 0;
    }
};

// Non-blocking, because run() reads the counter on each turn, also when the bus or a deadline
// ended the poll and the counter is zero.
SystemBus::SystemBus() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread_ = std::thread([this] { run(); });
}

SystemBus::~SystemBus() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    // Joined before the eventfd is closed, since the worker polls and reads it until it ends.
    thread_.join();
    ::close(wake_);
}

void SystemBus::call(Call call) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back({std::move(call), {}, false});
    }
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

int SystemBus::connectionsOpened() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
}

void SystemBus::fail(const Call& call, const std::string& name, const std::string& message) {
    call.read(BusAnswer{name, message, {}}, nullptr);
}

void SystemBus::run() {
    for (;;) {
        std::vector<Pending> calls;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) {
                break;
            }
            // Taken under the lock but sent without it: send() may run a read() that queues
            // another call, and the mutex is not recursive.
            calls.swap(queue_);
        }
        std::uint64_t count = 0;
        (void)!::read(wake_, &count, sizeof count);
        for (Pending& p : calls) {
            send(std::move(p));
        }
        process();
        expire();
        wait();
    }
    // Not flushed: a hung bus would hold the program's end up.
    if (bus_ != nullptr) {
        sd_bus_close_unref(bus_);
    }
}

void SystemBus::send(Pending pending) {
    if (bus_ == nullptr) {
        // The address is read at each connection: the bus may have been
        // restarted elsewhere meanwhile.
        const int r = sd_bus_open_system(&bus_);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++opened_;
        }
        if (r < 0) {
            bus_ = nullptr;
            fail(pending.call, kNoServer, errnoText(r));
            return;
        }
    }
    const Call& c = pending.call;
    sd_bus_message* m = nullptr;
    int r = sd_bus_message_new_method_call(bus_, &m, c.destination.c_str(), c.path.c_str(),
                                           c.interface.c_str(), c.method.c_str());
    if (r >= 0 && c.write) {
        r = c.write(m);
    }
    if (r < 0) {
        sd_bus_message_unref(m);
        fail(c, kNoReply, errnoText(r));
        return;
    }
    // Nobody may be at the machine to answer a password prompt.
    sd_bus_message_set_allow_interactive_authorization(m, 0);
    const auto timeout = std::chrono::milliseconds(c.timeoutMs);
    // sd-bus counts in microseconds, so 500 ms goes in as 500000. With no slot asked for, the
    // callback's registration belongs to the connection.
    r = sd_bus_call_async(bus_, nullptr, m, &Answered::call, this,
                          static_cast<std::uint64_t>(c.timeoutMs) * 1000);
    std::uint64_t cookie = 0;
    if (r >= 0) {
        // The message gets its cookie when it is sealed for sending, so it can be read only after
        // the call above.
        r = sd_bus_message_get_cookie(m, &cookie);
    }
    sd_bus_message_unref(m);
    if (r < 0) {
        // A connection the bus dropped: on a new one, once.
        const std::string why = errnoText(r);
        // This call is not in pending_ yet: dropConnection() deals with the others, and this one
        // is handed on separately.
        dropConnection();
        sendAgainOrFail(std::move(pending), why);
        return;
    }
    // For a 500 ms call the library reports its timeout at 500 ms and expire() steps in at 750 ms,
    // so the library normally speaks first.
    pending.deadline = Clock::now() + timeout + kGrace;
    pending_.insert_or_assign(cookie, std::move(pending));
}

void SystemBus::answered(sd_bus_message* m) {
    std::uint64_t cookie = 0;
    if (sd_bus_message_get_reply_cookie(m, &cookie) < 0) {
        return;
    }
    const auto it = pending_.find(cookie);
    if (it == pending_.end()) {
        return; // given up on already
    }
    // Taken out of the map before read() runs, so that neither expire() nor a dropped connection
    // can answer it a second time.
    Pending pending = std::move(it->second);
    pending_.erase(it);
    const sd_bus_error* error = sd_bus_message_get_error(m);
    if (error != nullptr && sd_bus_is_open(bus_) <= 0) {
        // The library's word that the connection went before the answer.
        sendAgainOrFail(std::move(pending), error->message != nullptr ? error->message : "");
        return;
    }
    BusAnswer answer;
    if (error != nullptr) {
        answer.error = error->name != nullptr ? error->name : kNoReply;
        answer.message = error->message != nullptr ? error->message : "";
    }
    const char* sender = sd_bus_message_get_sender(m);
    answer.sender = sender != nullptr ? sender : "";
    // The reply is null for an error, so read() has to look at the answer's error before it
    // touches the message.
    pending.call.read(answer, error != nullptr ? nullptr : m);
}

void SystemBus::sendAgainOrFail(Pending pending, const std::string& message) {
    if (pending.resent) {
        fail(pending.call, kNoReply, message);
        return;
    }
    // A second loss fails the call instead of queueing it for ever. The new attempt gets a full
    // deadline of its own in send().
    pending.resent = true;
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(pending));
    // This turn's queue was already taken, so without the write wait() could sleep while the call
    // sits in queue_.
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

void SystemBus::process() {
    while (bus_ != nullptr) {
        // One call handles at most one message and returns above zero while there may be more, so
        // it is repeated until it returns 0.
        const int r = sd_bus_process(bus_, nullptr);
        if (r < 0) {
            dropConnection(); // closed: answered what it owed, or goes on the next
            return;
        }
        if (r == 0) {
            return;
        }
    }
}

void SystemBus::expire() {
    const auto now = Clock::now();
    bool late = false;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.deadline > now) {
            ++it;
            continue;
        }
        const Call call = std::move(it->second.call);
        it = pending_.erase(it);
        fail(call, kNoReply, "no answer in time");
        // Only noted here: dropConnection() empties pending_, which would invalidate the iterator
        // of this loop.
        late = true;
    }
    // A bus that has not finished its greeting by then is stopped or hung:
    // the next call tries a connection of its own.
    if (late && bus_ != nullptr && sd_bus_is_ready(bus_) <= 0) {
        dropConnection();
    }
}

void SystemBus::dropConnection() {
    if (bus_ == nullptr) {
        return;
    }
    sd_bus_close_unref(bus_);
    bus_ = nullptr;
    // Emptied before a new connection is made: cookies count per connection, and an old entry
    // could be taken for a new call.
    std::map<std::uint64_t, Pending> owed = std::exchange(pending_, {});
    for (auto& [cookie, pending] : owed) {
        sendAgainOrFail(std::move(pending), "the system bus closed the connection");
    }
}

void SystemBus::wait() {
    pollfd fds[2] = {{wake_, POLLIN, 0}, {-1, 0, 0}};
    int count = 1;
    int timeoutMs = -1;
    if (bus_ != nullptr) {
        fds[1].fd = sd_bus_get_fd(bus_);
        const int events = sd_bus_get_events(bus_);
        fds[1].events = static_cast<short>(events > 0 ? events : POLLIN);
        count = fds[1].fd >= 0 ? 2 : 1;
        std::uint64_t until = 0;
        if (sd_bus_get_timeout(bus_, &until) > 0 && until != UINT64_MAX) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            const std::uint64_t now =
                static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
            // The library's time is absolute, on the monotonic clock. Rounded up, so that 1500 µs
            // left waits 2 ms; rounding down would wake too early and turn the loop for nothing.
            timeoutMs = until <= now ? 0 : static_cast<int>((until - now + 999) / 1000);
        }
    }
    if (!pending_.empty()) {
        const auto soonest =
            std::min_element(pending_.begin(), pending_.end(), [](auto& a, auto& b) {
                return a.second.deadline < b.second.deadline;
            })->second.deadline;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(soonest - Clock::now());
        const int ms = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        // -1 means no limit to poll(), so a plain min() would let it win: -1 and 750 give 750, 300
        // and 750 give 300.
        timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
    }
    ::poll(fds, static_cast<nfds_t>(count), timeoutMs);
}

} // namespace platform
