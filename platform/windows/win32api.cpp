/*
 * Forwards the power-off sequence's calls to Win32, translating between the scheduling types and
 * the native ones. BOOL results become bool, and the reason for a failure stays in the thread's
 * last-error code, which the caller fetches through GetLastError, so a wrapper must not disturb it
 * after its call. Structures are copied field by field through native locals, except in
 * GetTokenInformation, which fills the caller's buffer directly.
 */
#include "platform/windows/win32api.h"

#include <windows.h>

namespace platform {

using scheduling::win32::Dword;
using scheduling::win32::Handle;
using scheduling::win32::Luid;
using scheduling::win32::TokenPrivileges;

// Sizes and the information class must match the native ones, because bufferLength and
// GetTokenInformation's raw buffer pass through unconverted.
static_assert(sizeof(TOKEN_PRIVILEGES) == sizeof(TokenPrivileges));
static_assert(sizeof(LUID_AND_ATTRIBUTES) == sizeof(scheduling::win32::LuidAndAttributes));
static_assert(static_cast<Dword>(::TokenPrivileges) == scheduling::win32::kTokenPrivilegesClass);

namespace {

// Copies the first entry only, the one TOKEN_PRIVILEGES has room for, so privilegeCount must not
// exceed 1.
TOKEN_PRIVILEGES toNative(const TokenPrivileges& p) {
    TOKEN_PRIVILEGES native{};
    native.PrivilegeCount = p.privilegeCount;
    native.Privileges[0].Luid.LowPart = p.privileges[0].luid.lowPart;
    native.Privileges[0].Luid.HighPart = p.privileges[0].luid.highPart;
    native.Privileges[0].Attributes = p.privileges[0].attributes;
    return native;
}

TokenPrivileges fromNative(const TOKEN_PRIVILEGES& native) {
    TokenPrivileges p;
    p.privilegeCount = native.PrivilegeCount;
    p.privileges[0].luid.lowPart = native.Privileges[0].Luid.LowPart;
    p.privileges[0].luid.highPart = native.Privileges[0].Luid.HighPart;
    p.privileges[0].attributes = native.Privileges[0].Attributes;
    return p;
}

} // namespace

Handle Win32Api::GetCurrentProcess() {
    return ::GetCurrentProcess();
}

bool Win32Api::OpenProcessToken(Handle process, Dword desiredAccess, Handle* token) {
    // Starts null, so a failed call that leaves it alone hands back null, which CloseHandle below
    // ignores.
    HANDLE native = nullptr;
    const BOOL ok = ::OpenProcessToken(process, desiredAccess, &native);
    *token = native;
    return ok != FALSE;
}

bool Win32Api::LookupPrivilegeValueA(const char* systemName, const char* name, Luid* luid) {
    LUID native{};
    const BOOL ok = ::LookupPrivilegeValueA(systemName, name, &native);
    luid->lowPart = native.LowPart;
    luid->highPart = native.HighPart;
    return ok != FALSE;
}

bool Win32Api::AdjustTokenPrivileges(Handle token, bool disableAll, const TokenPrivileges* newState,
                                     Dword bufferLength, TokenPrivileges* previousState,
                                     Dword* returnLength) {
    TOKEN_PRIVILEGES state = toNative(*newState);
    // bufferLength describes this local, not previousState, so it must not exceed
    // sizeof(TOKEN_PRIVILEGES).
    TOKEN_PRIVILEGES previous{};
    DWORD returned = 0;
    // Windows reports success here even when it granted nothing, with ERROR_NOT_ALL_ASSIGNED as
    // the last error, so ok alone does not prove that the privilege is held.
    const BOOL ok = ::AdjustTokenPrivileges(token, disableAll ? TRUE : FALSE, &state, bufferLength,
                                            &previous, &returned);
    // Copying must not disturb the last-error code the caller reads next.
    const DWORD error = ::GetLastError();
    if (previousState != nullptr) {
        *previousState = fromNative(previous);
    }
    if (returnLength != nullptr) {
        *returnLength = returned;
    }
    ::SetLastError(error);
    return ok != FALSE;
}

bool Win32Api::GetTokenInformation(Handle token, Dword informationClass, void* information,
                                   Dword length, Dword* returnLength) {
    DWORD returned = 0;
    const BOOL ok =
        ::GetTokenInformation(token, static_cast<TOKEN_INFORMATION_CLASS>(informationClass),
                              information, length, &returned);
    if (returnLength != nullptr) {
        *returnLength = returned;
    }
    return ok != FALSE;
}

Dword Win32Api::GetLastError() {
    return ::GetLastError();
}

bool Win32Api::ExitWindowsEx(Dword flags, Dword reason) {
    return ::ExitWindowsEx(flags, reason) != FALSE;
}

void Win32Api::CloseHandle(Handle handle) {
    if (handle != nullptr) {
        ::CloseHandle(handle);
    }
}

Dword queryPlatformId() {
    OSVERSIONINFOA info{};
    // GetVersionExA fails unless the size is filled in first: five 4-byte fields and 128
    // characters make 148.
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    static_assert(sizeof(OSVERSIONINFOA) == 148);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    const BOOL ok = ::GetVersionExA(&info);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    return ok ? info.dwPlatformId : 0;
}

} // namespace platform
