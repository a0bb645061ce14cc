// How soon after the wall-clock second a power-off request reaches logind:
// the bare chain (clock_nanosleep to the second, then sd-bus's PowerOff on a
// connection made beforehand) side by side with the program's adapter, with
// the connection it keeps from the check at arming, and with a fresh adapter
// at each moment (a connection made at the moment, as the adapter once did).
// A fake logind of its own, in this process on a bus daemon of its own,
// notes the arrival of each PowerOff on CLOCK_REALTIME: no machine powers off.
//
// Usage: bench_poweroff_latency [--rounds N]
#include "platform/linux/logindpoweroff.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/prctl.h>

namespace {

// Reads the same clock that sleepToNextSecond sleeps on, so an arrival minus the second's start is
// a true delay; a monotonic reading could not be subtracted from it.
std::int64_t realtimeNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Sleeps to the start of the next wall-clock second; that second, in ns.
std::int64_t sleepToNextSecond() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const timespec next{now.tv_sec + 1, 0};
    // The target is absolute, so a sleep broken by a signal resumes towards the same second
    // without drift. clock_nanosleep returns its error rather than setting errno. Called at 12.3
    // s, this wakes at 13 s and returns 13'000'000'000.
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &next, nullptr) == EINTR) {
    }
    return static_cast<std::int64_t>(next.tv_sec) * 1'000'000'000;
}

// The fake logind: PowerOff notes its arrival, CanPowerOff says yes.
class FakeLogind {
public:
    // The thread starts in the body, once every member is constructed, because run() uses the
    // mutex and flags declared after thread_. The constructor returns only when ready_ is set, so
    // a caller's first PowerOff finds the name already owned.
    FakeLogind() {
        thread_ = std::thread([this] { run(); });
        std::unique_lock<std::mutex> lock(mutex_);
        while (!ready_) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            lock.lock();
        }
    }
    // run() looks at stop_ between waits of at most 20 ms, and the join keeps the members alive
    // until it has left them.
    ~FakeLogind() {
        stop_ = true;
        thread_.join();
    }
    // Waits for the next arrival after `count` arrivals; its time.
    std::int64_t arrival(std::size_t count) {
        for (;;) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (arrivals_.size() > count) {
                    return arrivals_[count];
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::size_t arrivals() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return arrivals_.size();
    }

private:
    // Runs on the fake's thread. The time is noted before the reply goes out, so a caller that has
    // its reply can rely on the arrival being in the list, and the cost of replying stays out of
    // the figure.
    static int powerOff(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* self = static_cast<FakeLogind*>(userdata);
        {
            const std::lock_guard<std::mutex> lock(self->mutex_);
            self->arrivals_.push_back(realtimeNs());
        }
        return sd_bus_reply_method_return(m, "");
    }
    static int canPowerOff(sd_bus_message* m, void*, sd_bus_error*) {
        return sd_bus_reply_method_return(m, "s", "yes");
    }
    void run() {
        // Static because sd-bus refers to the table for as long as the object is registered,
        // rather than copying it.
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0), SD_BUS_METHOD("PowerOff", "b", "", &FakeLogind::powerOff, 0),
            SD_BUS_METHOD("CanPowerOff", "", "s", &FakeLogind::canPowerOff, 0), SD_BUS_VTABLE_END};
        sd_bus* bus = nullptr;
        if (sd_bus_open_system(&bus) < 0 ||
            sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1",
                                     "org.freedesktop.login1.Manager", vtable, this) < 0 ||
            sd_bus_request_name(bus, "org.freedesktop.login1", 0) < 0) {
            std::fputs("the fake logind could not start\n", stderr);
            // The main thread is still waiting in the constructor for ready_, which would never
            // come, so the whole process ends here, without destructors.
            std::_Exit(1);
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ready_ = true;
        }
        while (!stop_) {
            // Handles everything already queued before sleeping; sd_bus_process returns 0 once
            // nothing is left. The wait is in microseconds, so 20'000 is the 20 ms that bounds how
            // late stop_ is noticed.
            while (sd_bus_process(bus, nullptr) > 0) {
            }
            sd_bus_wait(bus, 20'000);
        }
        sd_bus_flush_close_unref(bus);
    }

    std::thread thread_;
    std::mutex mutex_;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::vector<std::int64_t> arrivals_;
};

// One series of delays in milliseconds. print() sorts it in place, so the order of the rounds is
// lost afterwards.
struct Figures {
    std::vector<double> ms;
    void print(const char* what) {
        std::sort(ms.begin(), ms.end());
        const auto at = [&](double q) {
            // Rank by truncation: with 30 samples p50 takes index 15 and p99 index 29 (29.7 cut
            // off), which is also the maximum. The min keeps a q of 1 inside the vector.
            return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))];
        };
        std::printf("%-44s p50 %6.3f  p99 %6.3f  max %6.3f ms  (%zu)\n", what, at(0.5), at(0.99),
                    ms.back(), ms.size());
    }
};

// Runs this thread's event loop until the completion callback sets the flag. How quickly it
// returns does not touch the figures, since the arrival is stamped on the fake's thread.
void waitFor(bool& done) {
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 30;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::atoi(argv[i + 1]);
        }
    }
    // A bus daemon of the bench's own, as a system bus.
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("system_bus_socket"));
    QFile config(dir.filePath(QStringLiteral("system.conf")));
    if (!config.open(QIODevice::WriteOnly)) {
        return 1;
    }
    // A bus of type system refuses names and calls unless a policy allows them, so this one lets
    // any user own any name and send to anyone.
    config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                                "Configuration 1.0//EN\" "
                                "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                                "<busconfig><type>system</type><listen>unix:path=%1</listen>"
                                "<auth>EXTERNAL</auth><policy context=\"default\">"
                                "<allow user=\"*\"/><allow own=\"*\"/>"
                                "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                                "</policy></busconfig>")
                     .arg(socket)
                     .toUtf8());
    config.close();
    QProcess daemon;
    daemon.setProgram(QStringLiteral("timeout"));
    // A time limit in seconds, should the bench hang: each round sleeps up to one second in each
    // of three series, so 30 rounds need about 90 s and get 180.
    daemon.setArguments({QString::number(rounds * 4 + 60), QStringLiteral("dbus-daemon"),
                         QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                         QStringLiteral("--config-file=") + config.fileName()});
    // Runs in the child before exec. If the bench dies, timeout receives SIGTERM and passes it on
    // to dbus-daemon.
    daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    daemon.start();
    // The printed address is also the sign that the daemon is listening.
    if (!daemon.waitForReadyRead(10'000)) {
        std::fputs("dbus-daemon did not start\n", stderr);
        return 1;
    }
    const QByteArray address = daemon.readLine().trimmed();
    // Must precede the first connection in this process: sd_bus_open_system takes its address from
    // this variable.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    // Never the machine's logind.
    if (!address.startsWith("unix:path=" + dir.path().toUtf8())) {
        return 1;
    }
    FakeLogind logind;

    Figures bare;
    Figures kept;
    Figures fresh;
    {
        sd_bus* bus = nullptr;
        // Opened before the rounds, so connecting is not part of the bare figure.
        sd_bus_open_system(&bus);
        for (int i = 0; i < rounds; ++i) {
            const std::size_t before = logind.arrivals();
            const std::int64_t second = sleepToNextSecond();
            sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "PowerOff", nullptr, nullptr, "b",
                               0);
            // Nanoseconds to milliseconds: an arrival 250'000 ns after the second counts as 0.25.
            bare.ms.push_back(static_cast<double>(logind.arrival(before) - second) / 1e6);
        }
        sd_bus_flush_close_unref(bus);
    }
    {
        platform::LogindPowerOff powerOff;
        powerOff.check(); // at arming
        for (int i = 0; i < rounds; ++i) {
            const std::size_t before = logind.arrivals();
            bool done = false;
            const std::int64_t second = sleepToNextSecond();
            powerOff.requestAsync([&](const scheduling::PowerOffOutcome&) { done = true; });
            // The callback writes to done by reference, so the round must not end before it has
            // run.
            waitFor(done);
            kept.ms.push_back(static_cast<double>(logind.arrival(before) - second) / 1e6);
        }
    }
    for (int i = 0; i < rounds; ++i) {
        // Built before the sleep but without check(), so whatever the adapter needs for connecting
        // falls after the second and is measured.
        platform::LogindPowerOff powerOff;
        const std::size_t before = logind.arrivals();
        bool done = false;
        const std::int64_t second = sleepToNextSecond();
        powerOff.requestAsync([&](const scheduling::PowerOffOutcome&) { done = true; });
        waitFor(done);
        fresh.ms.push_back(static_cast<double>(logind.arrival(before) - second) / 1e6);
    }
    std::puts("PowerOff's arrival at logind after the wall-clock second:");
    bare.print("bare chain (clock_nanosleep, sd-bus, kept)");
    kept.print("adapter, connection kept from the check");
    fresh.print("adapter, connection made at the moment");
    daemon.terminate();
    daemon.waitForFinished(5000);
    return 0;
}
