/*
 * Supplies the Windows power-off object: an adapter that hands requests and checks to
 * WindowsPowerOff, which is built on the Win32 calls and the platform id.
 */
#include "platform/system.h"

#include "platform/windows/win32api.h"

#include <memory>

namespace platform {

namespace {

class Win32PowerOff : public scheduling::PowerOff {
public:
    Win32PowerOff() : algorithm_(api_, queryPlatformId()) {}
    scheduling::PowerOffOutcome request() override { return algorithm_.request(); }
    scheduling::PowerOffReadiness check() override { return algorithm_.check(); }

private:
    // Must stay declared before algorithm_, whose constructor takes it.
    Win32Api api_;
    scheduling::WindowsPowerOff algorithm_;
};

} // namespace

std::unique_ptr<scheduling::PowerOff> makePowerOff() {
    return std::make_unique<Win32PowerOff>();
}

} // namespace platform
