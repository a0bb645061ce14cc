#include "scheduling/errors.h"
#include "ui/components/onesecondtimer.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

using ui::OneSecondTimer;

namespace {

// Milliseconds since the timer was enabled, for every tick.
struct Recorder {
    QElapsedTimer clock;
    std::vector<qint64> ticks;
    std::function<void()> onTick;
};

} // namespace

TEST(OneSecondTimer, DisabledItDoesNotTickAndReEnabledItStartsAFreshSecond) {
    Recorder r;
    OneSecondTimer timer(OneSecondTimer::Grid::FromEnabling,
                         [&] { r.ticks.push_back(r.clock.elapsed()); });
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(OneSecondTimer::Interval, 1000);
    r.clock.start();
    timer.setEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.ticks.size() == 1; }, 3000));
    EXPECT_GE(r.ticks[0], 990);
    timer.setEnabled(false);
    QTest::qWait(1300);
    EXPECT_EQ(r.ticks.size(), 1u);
    const qint64 again = r.clock.elapsed();
    timer.setEnabled(true); // as Continue does: one interval after the press
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.ticks.size() == 2; }, 3000));
    EXPECT_GE(r.ticks[1] - again, 990);
}

namespace {

// The first `count` ticks of a countdown timer whose first tick stalls the
// process for 2.5 s; the awake clock runs with real time, or stops for those
// 2.5 s as through a suspend.
std::vector<qint64> ticksAroundAStall(bool suspended, std::size_t count) {
    Recorder r;
    qint64 suspendedMs = 0;
    OneSecondTimer timer(
        OneSecondTimer::Grid::FromEnabling,
        [&] {
            r.ticks.push_back(r.clock.elapsed());
            if (r.ticks.size() == 1) {
                QThread::msleep(2500);
                suspendedMs = suspended ? 2500 : 0;
            }
        },
        nullptr, [&] { return r.clock.elapsed() - suspendedMs; });
    r.clock.start();
    timer.setEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.ticks.size() >= count; }, 9000));
    return r.ticks;
}

} // namespace

TEST(OneSecondTimer, TicksMissedInAStallComeWhenItEndsEachOnceAndASuspendBringsNone) {
    // Stalled from 1 s to 3.5 s: the ticks due at 2 s and 3 s come as it
    // ends, and the next keeps to the grid (4 s).
    const std::vector<qint64> stalled = ticksAroundAStall(false, 4);
    ASSERT_GE(stalled.size(), 4u);
    EXPECT_GE(stalled[1], 3450);
    EXPECT_LT(stalled[2] - stalled[1], 300);
    EXPECT_GE(stalled[3], 3950);
    EXPECT_GE(stalled[3] - stalled[2], 300);
    // Suspended: the awake clock says 1 s at 3.5 s, so the next tick is at
    // awake 2 s (4.5 s), and no burst.
    const std::vector<qint64> slept = ticksAroundAStall(true, 3);
    ASSERT_GE(slept.size(), 3u);
    EXPECT_GE(slept[1], 4450);
    EXPECT_GE(slept[2] - slept[1], 700);
}

TEST(OneSecondTimer, ClockTimerTicksJustAfterTheWallClockSecond) {
    std::vector<qint64> msIntoSecond;
    OneSecondTimer timer(OneSecondTimer::Grid::WallClockSecond, [&] {
        msIntoSecond.push_back(QDateTime::currentMSecsSinceEpoch() % 1000);
    });
    timer.setEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return msIntoSecond.size() == 2; }, 4000));
    // Never before the boundary, which would show the old second again.
    for (qint64 ms : msIntoSecond) {
        EXPECT_GE(ms, 0);
        EXPECT_LT(ms, 500);
    }
}
