#include "scheduling/windowssleephold.h"

namespace scheduling {

WindowsSleepHold::~WindowsSleepHold() {
    release();
}

void WindowsSleepHold::hold(const std::string& /*why*/) {
    // Asked again with other words, the state is already what it must be.
    if (!held_) {
        held_ = api_.SetThreadExecutionState(win32::kEsContinuous | win32::kEsSystemRequired) != 0;
    }
}

void WindowsSleepHold::release() {
    if (held_) {
        api_.SetThreadExecutionState(win32::kEsContinuous);
        held_ = false;
    }
}

} // namespace scheduling
