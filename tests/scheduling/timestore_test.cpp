/*
 * Checks that a write to a time store replaces the time of day, keeps the date part, and takes
 * effect only if an attached control accepts it. Picker supplies such a control, which logs what
 * it accepts and can be told to refuse. The tests read the value back with exact equality, so a
 * rounding residue would fail them.
 */
#include "scheduling/datetime.h"
#include "scheduling/errors.h"
#include "scheduling/timestore.h"

#include "tests/common/testkit.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace scheduling;

namespace {

using testkit::at;

// A store as the built window has it: the control exists and accepts.
struct Picker {
    TimeStore store;
    std::vector<TDateTime> shown;
    bool refuse = false;

    // The control captures this, so a Picker must not be copied or moved once built.
    Picker() {
        store.attachControl([this](TDateTime v) {
            if (refuse) {
                return false;
            }
            shown.push_back(v);
            return true;
        });
    }
    std::string text() const { return LongTimeText(store.read(), TimeSettings::builtFor()); }
};

} // namespace

TEST(TimeStore, KeepsOnlyTheTimeOfDayUnderTheDesignDate) {
    struct Case {
        TDateTime before;
        TDateTime written;
        TDateTime after;
        std::size_t controlCalls;
    };
    // Taking a second from the design date lands on the day before at 23:59:59; the store keeps
    // that time but puts it under the design date again. NaN ends as midnight.
    const std::vector<Case> cases = {
        {TimeStore::kDesignDate, 0.0, TimeStore::kDesignDate,
         0}, // same time of day: nothing happens
        {TimeStore::kDesignDate + at(1, 30, 0), 0.0, TimeStore::kDesignDate, 1},
        {TimeStore::kDesignDate, 1.5, TimeStore::kDesignDate + 0.5,
         1}, // the date part of a write is never used
        {TimeStore::kDesignDate, -at(0, 0, 1), TimeStore::kDesignDate + at(0, 0, 1),
         1}, // a negative value keeps its magnitude
        {TimeStore::kDesignDate, TimeStore::kDesignDate - at(0, 0, 1),
         TimeStore::kDesignDate + at(23, 59, 59), 1},
        {TimeStore::kDesignDate + 0.5, std::numeric_limits<double>::quiet_NaN(),
         TimeStore::kDesignDate, 1},
    };
    for (const auto& c : cases) {
        Picker p;
        // The new store comes without a control, so one is attached again before the write.
        p.store = TimeStore(c.before);
        p.store.attachControl([&p](TDateTime v) {
            p.shown.push_back(v);
            return true;
        });
        p.store.write(c.written);
        EXPECT_EQ(p.store.read(), c.after) << c.written;
        EXPECT_EQ(p.shown.size(), c.controlCalls) << c.written;
    }
}

TEST(TimeStore, OneSecondStepsAreExactForAWholeCountdown) {
    Picker p;
    p.store.write(at(1, 30, 0));
    std::vector<std::string> texts;
    // 1:30:00 is 5400 seconds: step 1 leaves 5399000 ms, step 5400 leaves 0. Each step starts from
    // the value read back, so rounding errors would add up here.
    for (int step = 1; step <= 5400; ++step) {
        p.store.write(p.store.read() - OneSecond());
        if (step == 1 || step == 5399 || step == 5400) {
            texts.push_back(p.text());
        }
        ASSERT_EQ(TimeOfDayMs(p.store.read()), (5400 - step) * 1000LL) << step;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"1:29:59", "0:00:01", "0:00:00"}));
    EXPECT_EQ(p.store.read(), TimeStore::kDesignDate);
}

TEST(TimeStore, RefusalsKeepTheStoredValue) {
    // The date part is 0, so writing midnight would turn 0.5 into exactly 0.0. That throws, and
    // noon stays.
    TimeStore zeroDate(0.5);
    EXPECT_THROW(zeroDate.write(0.0), EDateTimeError);
    EXPECT_EQ(zeroDate.read(), 0.5);
    EXPECT_EQ(testkit::messageOf<EDateTimeError>([&] { zeroDate.write(0.0); }),
              "You must be in ShowCheckbox mode to set to this date");

    Picker p;
    p.store.write(at(2, 0, 0));
    p.refuse = true;
    EXPECT_EQ(testkit::messageOf<ECommonCalendarError>([&] { p.store.write(at(3, 0, 0)); }),
              "Failed to set calendar date or time");
    EXPECT_EQ(p.store.read(), TimeStore::kDesignDate + at(2, 0, 0));
}

TEST(TimeStore, WithoutAControlTheValueIsKeptAsComputed) {
    TimeStore store;
    // Not a whole number of milliseconds, so rounding on the way in would show.
    const TDateTime odd = 0.123456789012345;
    store.write(odd);
    EXPECT_EQ(store.read(), TimeStore::kDesignDate + odd);
}
