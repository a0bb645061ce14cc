/*
 * Declares the implementation of scheduling's Win32 interface that calls the system itself. The
 * methods keep the native order and meaning of the arguments but use scheduling's own types, so
 * this header does not itself include windows.h.
 */
#pragma once

#include "scheduling/windowspoweroff.h"

namespace platform {

// The real Win32 functions behind the power-off sequence.
class Win32Api : public scheduling::win32::Api {
public:
    using Handle = scheduling::win32::Handle;
    using Dword = scheduling::win32::Dword;

    Handle GetCurrentProcess() override;
    bool OpenProcessToken(Handle process, Dword desiredAccess, Handle* token) override;
    bool LookupPrivilegeValueA(const char* systemName, const char* name,
                               scheduling::win32::Luid* luid) override;
    // newState must not be null; previousState and returnLength may be.
    bool AdjustTokenPrivileges(Handle token, bool disableAll,
                               const scheduling::win32::TokenPrivileges* newState,
                               Dword bufferLength,
                               scheduling::win32::TokenPrivileges* previousState,
                               Dword* returnLength) override;
    bool GetTokenInformation(Handle token, Dword informationClass, void* information, Dword length,
                             Dword* returnLength) override;
    // Read it straight after the failing call, since a later Win32 call may overwrite the code.
    Dword GetLastError() override;
    bool ExitWindowsEx(Dword flags, Dword reason) override;
    void CloseHandle(Handle handle) override;
};

// dwPlatformId from GetVersionExA, or 0 when the query fails.
scheduling::win32::Dword queryPlatformId();

} // namespace platform
