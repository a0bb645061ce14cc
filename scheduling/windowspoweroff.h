#pragma once

// The power-off sequence of Windows, written against an interface shaped like
// the Win32 functions it calls, so that every system can test its decisions.

#include "scheduling/ports.h"

#include <cstdint>

namespace scheduling {

namespace win32 {

using Handle = void*;
using Dword = std::uint32_t;

struct Luid {
    Dword lowPart = 0;
    std::int32_t highPart = 0;
};

struct LuidAndAttributes {
    Luid luid;
    Dword attributes = 0;
};

// TOKEN_PRIVILEGES with room for one entry.
struct TokenPrivileges {
    Dword privilegeCount = 0;
    LuidAndAttributes privileges[1];
};
static_assert(sizeof(TokenPrivileges) == 16);

inline constexpr Dword kPlatformWin32Windows = 1; // VER_PLATFORM_WIN32_WINDOWS
inline constexpr Dword kPlatformWin32Nt = 2;      // VER_PLATFORM_WIN32_NT
inline constexpr Dword kTokenAdjustPrivileges = 0x20;
inline constexpr Dword kTokenQuery = 0x08;
inline constexpr Dword kSePrivilegeEnabled = 2;
inline constexpr Dword kEwxShutdown = 0x01;
inline constexpr Dword kEwxForce = 0x04;
inline constexpr Dword kEwxPowerOff = 0x08;
inline constexpr Dword kTokenPrivilegesClass = 3; // TokenPrivileges
inline constexpr Dword kErrorAccessDenied = 5;
inline constexpr Dword kErrorNotAllAssigned = 1300;
inline constexpr Dword kErrorPrivilegeNotHeld = 1314;
inline constexpr const char* kShutdownPrivilege = "SeShutdownPrivilege";

class Api {
public:
    virtual ~Api() = default;
    virtual Handle GetCurrentProcess() = 0;
    virtual bool OpenProcessToken(Handle process, Dword desiredAccess, Handle* token) = 0;
    virtual bool LookupPrivilegeValueA(const char* systemName, const char* name, Luid* luid) = 0;
    virtual bool AdjustTokenPrivileges(Handle token, bool disableAll,
                                       const TokenPrivileges* newState, Dword bufferLength,
                                       TokenPrivileges* previousState, Dword* returnLength) = 0;
    virtual bool GetTokenInformation(Handle token, Dword informationClass, void* information,
                                     Dword length, Dword* returnLength) = 0;
    virtual Dword GetLastError() = 0;
    virtual bool ExitWindowsEx(Dword flags, Dword reason) = 0;
    virtual void CloseHandle(Handle handle) = 0;
};

} // namespace win32

class WindowsPowerOff : public PowerOff {
public:
    // platformId is dwPlatformId as read once at start-up (0 when unknown).
    WindowsPowerOff(win32::Api& api, win32::Dword platformId)
        : api_(api), platformId_(platformId) {}

    PowerOffOutcome request() override;
    // Whether the process's token holds the shutdown privilege at all, read
    // without enabling it.
    PowerOffReadiness check() override;

private:
    PowerOffOutcome failedWith(win32::Dword code);
    // The process's token, opened for an access, closed when the holder ends.
    struct Token {
        win32::Api& api;
        win32::Handle handle = nullptr;
        bool opened = false;
        ~Token() {
            if (opened) {
                api.CloseHandle(handle);
            }
        }
    };
    void openToken(Token& token, win32::Dword access);
    PowerOffOutcome exitWindows(win32::Dword flags);

    win32::Api& api_;
    win32::Dword platformId_;
};

} // namespace scheduling
