#include "scheduling/windowspoweroff.h"

#include <string>

namespace scheduling {

using namespace win32;

PowerOffOutcome WindowsPowerOff::failedWith(Dword code) {
    return PowerOffOutcome::fail(std::to_string(code));
}

PowerOffOutcome WindowsPowerOff::exitWindows(Dword flags) {
    if (api_.ExitWindowsEx(flags, 0)) {
        return PowerOffOutcome::accept();
    }
    return failedWith(api_.GetLastError());
}

PowerOffOutcome WindowsPowerOff::request() {
    if (platformId_ == kPlatformWin32Windows) {
        return exitWindows(kEwxShutdown | kEwxForce | kEwxPowerOff);
    }
    if (platformId_ != kPlatformWin32Nt) {
        // No request can be made; say so rather than leave the user guessing.
        return PowerOffOutcome::fail("unknown platform " + std::to_string(platformId_));
    }

    Handle token = nullptr;
    if (!api_.OpenProcessToken(api_.GetCurrentProcess(), kTokenAdjustPrivileges | kTokenQuery,
                               &token)) {
        return failedWith(api_.GetLastError());
    }
    struct TokenCloser {
        Api& api;
        Handle token;
        ~TokenCloser() { api.CloseHandle(token); }
    } closer{api_, token};

    TokenPrivileges privileges;
    if (!api_.LookupPrivilegeValueA(nullptr, kShutdownPrivilege, &privileges.privileges[0].luid)) {
        return failedWith(api_.GetLastError());
    }
    privileges.privilegeCount = 1;
    privileges.privileges[0].attributes = kSePrivilegeEnabled;

    TokenPrivileges previous;
    Dword returned = 0;
    api_.AdjustTokenPrivileges(token, false, &privileges, sizeof(TokenPrivileges), &previous,
                               &returned);
    // Also covers success without the privilege held (ERROR_NOT_ALL_ASSIGNED).
    if (const Dword error = api_.GetLastError(); error != 0) {
        return failedWith(error);
    }
    return exitWindows(kEwxForce | kEwxPowerOff);
}

} // namespace scheduling
