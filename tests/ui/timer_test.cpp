#include "scheduling/errors.h"
#include "ui/onesecondtimer.h"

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

TEST(OneSecondTimer, AStalledTickBringsNoBurstOfMissedTicks) {
    Recorder r;
    bool stalled = false;
    OneSecondTimer timer(OneSecondTimer::Grid::FromEnabling, [&] {
        r.ticks.push_back(r.clock.elapsed());
        if (!stalled) {
            stalled = true;
            QThread::msleep(2500); // the process could not run for a while
        }
    });
    r.clock.start();
    timer.setEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.ticks.size() == 3; }, 8000));
    // The ticks due at 2 s and 3 s were missed while stalled: one tick comes
    // when the stall ends, not one for each, and the next keeps to the grid.
    EXPECT_GE(r.ticks[1], 3450);
    EXPECT_GE(r.ticks[2], 3950);
    EXPECT_GE(r.ticks[2] - r.ticks[1], 300);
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
