#pragma once

// The hold on idle sleep as Windows keeps it: a thread's execution state,
// written against an interface shaped like the Win32 call, so that every
// system can test it. The state belongs to the thread that set it, the
// window's.

#include "scheduling/ports.h"
#include "scheduling/windowspoweroff.h"

namespace scheduling {

namespace win32 {

inline constexpr Dword kEsSystemRequired = 0x00000001; // ES_SYSTEM_REQUIRED
inline constexpr Dword kEsContinuous = 0x80000000;     // ES_CONTINUOUS

class ExecutionStateApi {
public:
    virtual ~ExecutionStateApi() = default;
    // The previous state, or 0 where the call failed.
    virtual Dword SetThreadExecutionState(Dword flags) = 0;
};

} // namespace win32

// Windows has no place for the reason: the hold is the system's being
// required, continuously, until it is let go. The display may still go off.
class WindowsSleepHold : public SleepHold {
public:
    explicit WindowsSleepHold(win32::ExecutionStateApi& api) : api_(api) {}
    ~WindowsSleepHold() override;
    void hold(const std::string& why) override;
    void release() override;

private:
    win32::ExecutionStateApi& api_;
    bool held_ = false;
};

} // namespace scheduling
