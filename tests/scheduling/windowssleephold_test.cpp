#include "scheduling/windowssleephold.h"

#include <gtest/gtest.h>

#include <vector>

using namespace scheduling;

namespace {

// Records each call; fails where told to, as the real call may.
struct RecordingExecutionState : win32::ExecutionStateApi {
    std::vector<win32::Dword> calls;
    bool fails = false;
    win32::Dword SetThreadExecutionState(win32::Dword flags) override {
        calls.push_back(flags);
        return fails ? 0 : win32::kEsContinuous;
    }
};

constexpr win32::Dword kHeld = 0x80000001;     // ES_CONTINUOUS | ES_SYSTEM_REQUIRED
constexpr win32::Dword kReleased = 0x80000000; // ES_CONTINUOUS

} // namespace

TEST(WindowsSleepHold, HoldsOnceLetsGoOnceAndAtTheEnd) {
    RecordingExecutionState api;
    {
        WindowsSleepHold hold(api);
        hold.hold("Čeká na vypnutí počítače ve 23:30");
        hold.hold("Čeká na vypnutí počítače ve 23:40"); // other words: already held
        hold.release();
        hold.release();
        hold.hold("Čeká na vypnutí počítače v 1:00");
    } // gone while held: let go
    EXPECT_EQ(api.calls, (std::vector<win32::Dword>{kHeld, kReleased, kHeld, kReleased}));
}

TEST(WindowsSleepHold, AHoldTheSystemRefusedIsTriedAgainAndNotLetGo) {
    RecordingExecutionState api;
    WindowsSleepHold hold(api);
    api.fails = true;
    hold.hold("a");
    hold.release(); // nothing was held
    api.fails = false;
    hold.hold("b");
    EXPECT_EQ(api.calls, (std::vector<win32::Dword>{kHeld, kHeld}));
}
