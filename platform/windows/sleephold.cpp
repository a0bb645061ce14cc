/*
 * Keeps Windows awake through a SleepHold adapter: hold and release go to WindowsSleepHold, which
 * reaches the system through the small API class here.
 */
#include "platform/system.h"

#include "scheduling/windowssleephold.h"

#include <windows.h>

#include <memory>
#include <string>

namespace platform {

namespace {

// SetThreadExecutionState as it is.
class Win32ExecutionState : public scheduling::win32::ExecutionStateApi {
public:
    // Windows keeps a continuous state per calling thread, so hold and release belong on the same
    // thread.
    scheduling::win32::Dword SetThreadExecutionState(scheduling::win32::Dword flags) override {
        return ::SetThreadExecutionState(flags);
    }
};

class Win32SleepHold : public scheduling::SleepHold {
public:
    void hold(const std::string& why) override { hold_.hold(why); }
    void release() override { hold_.release(); }

private:
    Win32ExecutionState api_;
    // Takes api_, so api_ must stay declared first.
    scheduling::WindowsSleepHold hold_{api_};
};

} // namespace

std::unique_ptr<scheduling::SleepHold> makeSleepHold(const std::string& /*appId*/) {
    return std::make_unique<Win32SleepHold>();
}

} // namespace platform
