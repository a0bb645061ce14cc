// Timer precision: the program's one-second timers side by side with what a
// naive implementation gets, in one process, idle and with every core loaded
// by a CPU hog this benchmark starts and stops itself.
//
//   bench_timers [--seconds N] [--phase idle|loaded|both]

#include "ui/components/onesecondtimer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double wallMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

struct Stats {
    double p50 = 0, p99 = 0, max = 0;
};

Stats stats(std::vector<double> v) {
    Stats s;
    if (v.empty()) {
        return s;
    }
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[static_cast<std::size_t>(q * (v.size() - 1))]; };
    s.p50 = at(0.50);
    s.p99 = at(0.99);
    s.max = v.back();
    return s;
}

// Ticks of a one-second timer measured against the ideal grid t0 + k·1000 ms.
struct Countdown {
    double start = 0;
    std::vector<double> lateness;
    double endError = -1;
};

// Ticks of a clock timer measured against the wall-clock second boundaries.
struct Clock {
    std::vector<double> lag;
    long long lastSecond = -1;
    int skipped = 0;
    int repeated = 0;
    void tick() {
        const double wall = wallMs();
        const long long second = static_cast<long long>(wall / 1000.0);
        lag.push_back(wall - static_cast<double>(second) * 1000.0);
        if (lastSecond >= 0) {
            if (second == lastSecond) {
                ++repeated;
            } else if (second > lastSecond + 1) {
                skipped += static_cast<int>(second - lastSecond - 1);
            }
        }
        lastSecond = second;
    }
};

// The clock-time check: each second a target is set one second ahead, as a
// user arming for the next second would, and the check that first sees the
// clock panel show it records how long after that second began it ran.
struct ClockTimeCheck {
    long long shownSecond = -1; // what the clock panel shows
    long long target = -1;
    std::vector<double> latency;
    void check() {
        if (shownSecond < 0) {
            return;
        }
        if (target < 0) {
            target = shownSecond + 1;
        } else if (shownSecond >= target) {
            latency.push_back(wallMs() - static_cast<double>(target) * 1000.0);
            target = shownSecond + 1;
        }
    }
};

std::vector<pid_t> startHog() {
    std::vector<pid_t> children;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            volatile unsigned long spin = 0;
            for (;;) {
                spin = spin + 1;
            }
        }
        children.push_back(pid);
    }
    return children;
}

void stopHog(const std::vector<pid_t>& children) {
    for (pid_t pid : children) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

void printRow(const char* figure, const Stats& ours, const Stats& naive) {
    auto ratio = [](double n, double o) { return o > 0 ? n / o : 0.0; };
    std::printf("  %-34s ours %8.2f %8.2f %8.2f | naive %9.2f %9.2f %9.2f | naive/ours %7.1f %7.1f "
                "%7.1f\n",
                figure, ours.p50, ours.p99, ours.max, naive.p50, naive.p99, naive.max,
                ratio(naive.p50, ours.p50), ratio(naive.p99, ours.p99), ratio(naive.max, ours.max));
}

void runPhase(QCoreApplication& app, const char* name, int seconds) {
    Countdown ours;
    Countdown naive;
    Clock oursClock;
    Clock naiveClock;
    int oursTicks = 0;
    int naiveTicks = 0;

    ui::OneSecondTimer countdown(ui::OneSecondTimer::Grid::FromEnabling, [&] {
        const double now = nowMs();
        ++oursTicks;
        ours.lateness.push_back(std::fabs(now - (ours.start + oursTicks * 1000.0)));
        if (oursTicks == seconds) {
            ours.endError = std::fabs(now - (ours.start + seconds * 1000.0));
        }
    });
    ui::OneSecondTimer clock(ui::OneSecondTimer::Grid::WallClockSecond, [&] { oursClock.tick(); });

    // The clock-time check on the wall-clock grid right after the clock's
    // tick, beside the same check on its own grid from the moment of arming.
    ClockTimeCheck onWallGrid;
    ClockTimeCheck onOwnGrid;
    ui::OneSecondTimer shownClock(ui::OneSecondTimer::Grid::WallClockSecond, [&] {
        const long long second = static_cast<long long>(wallMs() / 1000.0);
        onWallGrid.shownSecond = second;
        onOwnGrid.shownSecond = second;
    });
    ui::OneSecondTimer wallGridCheck(ui::OneSecondTimer::Grid::AfterWallClockSecond,
                                     [&] { onWallGrid.check(); });
    ui::OneSecondTimer ownGridCheck(ui::OneSecondTimer::Grid::FromEnabling,
                                    [&] { onOwnGrid.check(); });

    // What a naive implementation does: re-arm 1000 ms after each tick.
    QTimer naiveCountdown;
    naiveCountdown.setSingleShot(true);
    naiveCountdown.setInterval(1000);
    QObject::connect(&naiveCountdown, &QTimer::timeout, [&] {
        const double now = nowMs();
        ++naiveTicks;
        naive.lateness.push_back(std::fabs(now - (naive.start + naiveTicks * 1000.0)));
        if (naiveTicks == seconds) {
            naive.endError = std::fabs(now - (naive.start + seconds * 1000.0));
        }
        naiveCountdown.start();
    });
    QTimer naiveClockTimer;
    naiveClockTimer.setInterval(1000);
    QObject::connect(&naiveClockTimer, &QTimer::timeout, [&] { naiveClock.tick(); });

    ours.start = nowMs();
    countdown.setEnabled(true);
    naive.start = nowMs();
    naiveCountdown.start();
    clock.setEnabled(true);
    naiveClockTimer.start();
    shownClock.setEnabled(true);
    wallGridCheck.setEnabled(true);
    // Armed at some moment inside a second, as a user would press Start.
    QTimer::singleShot(437, &app, [&] { ownGridCheck.setEnabled(true); });

    // Past the last countdown tick of both, with room for a naive drift.
    QTimer::singleShot(seconds * 1000 + 3000, &app, &QCoreApplication::quit);
    app.exec();
    countdown.setEnabled(false);
    clock.setEnabled(false);
    shownClock.setEnabled(false);
    wallGridCheck.setEnabled(false);
    ownGridCheck.setEnabled(false);

    std::printf("%s, %d s, %u cores (ms: p50 p99 max)\n", name, seconds,
                std::thread::hardware_concurrency());
    printRow("tick error (|tick - ideal|)", stats(ours.lateness), stats(naive.lateness));
    const Stats oursEnd{ours.endError, ours.endError, ours.endError};
    const Stats naiveEnd{naive.endError, naive.endError, naive.endError};
    printRow("countdown end error (|at N s - N s|)", oursEnd, naiveEnd);
    printRow("clock lag after the second", stats(oursClock.lag), stats(naiveClock.lag));
    std::printf("  clock seconds skipped/repeated    ours %d/%d | naive %d/%d\n", oursClock.skipped,
                oursClock.repeated, naiveClock.skipped, naiveClock.repeated);
    std::printf("  ticks in %d s                     ours %d | naive %d\n", seconds + 3, oursTicks,
                naiveTicks);
    const Stats wall = stats(onWallGrid.latency);
    const Stats own = stats(onOwnGrid.latency);
    std::printf("  clock-time request after its second (ms: p50 p99 max, targets)\n"
                "    wall-clock grid after the clock %8.2f %8.2f %8.2f  %zu\n"
                "    own grid from arming            %8.2f %8.2f %8.2f  %zu\n",
                wall.p50, wall.p99, wall.max, onWallGrid.latency.size(), own.p50, own.p99, own.max,
                onOwnGrid.latency.size());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 600;
    std::string phase = "both";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::max(2, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--phase") == 0) {
            phase = argv[i + 1];
        }
    }
    QCoreApplication app(argc, argv);
    if (phase == "idle" || phase == "both") {
        runPhase(app, "idle", seconds);
    }
    if (phase == "loaded" || phase == "both") {
        const auto hog = startHog();
        runPhase(app, "loaded (CPU hog on every core)", seconds);
        stopHog(hog);
    }
    return 0;
}
