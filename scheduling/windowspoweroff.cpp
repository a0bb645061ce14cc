/*
 * Powers the machine off through Win32-shaped calls and tells beforehand whether the process may.
 * Both request() and check() branch on the platform id first, since only NT has privileges. There
 * request() opens the process token, enables the shutdown privilege in it and only then asks for
 * the exit, which NT refuses without it. check() merely searches the token's list and changes
 * nothing.
 */
#include "scheduling/windowspoweroff.h"

#include <cstring>
#include <string>
#include <vector>

namespace scheduling {

using namespace win32;

// The code is kept as the outcome's text; the three permission codes are told apart from the rest,
// so that a missing right is not reported as an unknown failure.
PowerOffOutcome WindowsPowerOff::failedWith(Dword code) {
    const bool notPermitted = code == kErrorAccessDenied || code == kErrorNotAllAssigned ||
                              code == kErrorPrivilegeNotHeld;
    return PowerOffOutcome::fail(std::to_string(code), notPermitted ? PowerOffObstacle::NotPermitted
                                                                    : PowerOffObstacle::Unknown);
}

void WindowsPowerOff::openToken(Token& token, Dword access) {
    token.opened = api_.OpenProcessToken(api_.GetCurrentProcess(), access, &token.handle);
}

// Success means the system took the request; the shutdown itself goes on after the call returns.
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
        return PowerOffOutcome::fail("unknown platform " + std::to_string(platformId_),
                                     PowerOffObstacle::NotSupported);
    }

    Token token{api_};
    openToken(token, kTokenAdjustPrivileges | kTokenQuery);
    // The error is read before anything else is called, as another API call could replace it. On
    // the later returns it is also read before Token's destructor closes the handle.
    if (!token.opened) {
        return failedWith(api_.GetLastError());
    }

    TokenPrivileges privileges;
    if (!api_.LookupPrivilegeValueA(nullptr, kShutdownPrivilege, &privileges.privileges[0].luid)) {
        return failedWith(api_.GetLastError());
    }
    privileges.privilegeCount = 1;
    privileges.privileges[0].attributes = kSePrivilegeEnabled;

    TokenPrivileges previous;
    Dword returned = 0;
    // The return value is not looked at, because the call reports success even when the token
    // lacks the privilege; only the last error tells the two apart.
    api_.AdjustTokenPrivileges(token.handle, false, &privileges, sizeof(TokenPrivileges), &previous,
                               &returned);
    // Also covers success without the privilege held (ERROR_NOT_ALL_ASSIGNED).
    if (const Dword error = api_.GetLastError(); error != 0) {
        return failedWith(error);
    }
    return exitWindows(kEwxForce | kEwxPowerOff);
}

PowerOffReadiness WindowsPowerOff::check() {
    const auto readiness = [](PowerOffObstacle obstacle) {
        PowerOffReadiness r;
        r.obstacle = obstacle;
        return r;
    };
    if (platformId_ == kPlatformWin32Windows) {
        return readiness(PowerOffObstacle::None); // no privileges there
    }
    if (platformId_ != kPlatformWin32Nt) {
        return readiness(PowerOffObstacle::NotSupported);
    }
    Token token{api_};
    openToken(token, kTokenQuery);
    if (!token.opened) {
        return readiness(PowerOffObstacle::Unknown);
    }
    Luid shutdown;
    if (!api_.LookupPrivilegeValueA(nullptr, kShutdownPrivilege, &shutdown)) {
        return readiness(PowerOffObstacle::Unknown);
    }
    // First the size, then the list: a count and that many entries.
    Dword size = 0;
    // This call is expected to fail for want of a buffer; what counts is the size it writes.
    api_.GetTokenInformation(token.handle, kTokenPrivilegesClass, nullptr, 0, &size);
    // Without room for the count, the copy below would read past the buffer and the subtraction
    // for room would wrap around.
    if (size < sizeof(Dword)) {
        return readiness(PowerOffObstacle::Unknown);
    }
    std::vector<unsigned char> buffer(size);
    if (!api_.GetTokenInformation(token.handle, kTokenPrivilegesClass, buffer.data(), size,
                                  &size)) {
        return readiness(PowerOffObstacle::Unknown);
    }
    Dword count = 0;
    std::memcpy(&count, buffer.data(), sizeof count);
    // Bounds the loop by the bytes really there as well as by the reported count: 28 bytes hold
    // (28 - 4) / 12 = 2 entries.
    const std::size_t room = (buffer.size() - sizeof(Dword)) / sizeof(LuidAndAttributes);
    for (std::size_t i = 0; i < count && i < room; ++i) {
        LuidAndAttributes entry;
        // Copied out rather than read through a cast pointer, since the byte buffer holds no such
        // object.
        std::memcpy(&entry, buffer.data() + sizeof(Dword) + i * sizeof(LuidAndAttributes),
                    sizeof entry);
        // The attributes are ignored: a privilege held but disabled is enough, as request()
        // enables it.
        if (entry.luid.lowPart == shutdown.lowPart && entry.luid.highPart == shutdown.highPart) {
            return readiness(PowerOffObstacle::None);
        }
    }
    return readiness(PowerOffObstacle::NotPermitted);
}

} // namespace scheduling
