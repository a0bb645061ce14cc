#include "platform/channel.h"
#include "platform/desktop.h"
#include "platform/system.h"

#include "platform/windows/localeitems.h"
#include "platform/windows/utf.h"
#include "platform/windows/win32api.h"
#include "scheduling/windowssleephold.h"

#include <windows.h>

#include <realtimeapiset.h>
#include <sddl.h>
#include <shellapi.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace {

scheduling::win32::Dword platformId = 0;

class LocalClock : public scheduling::Clock {
public:
    scheduling::TDateTime timeOfDay() override {
        SYSTEMTIME now{};
        ::GetLocalTime(&now);
        ::GetSystemTimeAsFileTime(&read_);
        // The local time read as a count, which does not wrap at midnight.
        FILETIME asCount{};
        if (::SystemTimeToFileTime(&now, &asCount)) {
            const std::uint64_t ticks =
                (static_cast<std::uint64_t>(asCount.dwHighDateTime) << 32) | asCount.dwLowDateTime;
            localSeconds_ = static_cast<std::int64_t>(ticks / 10'000'000ULL) - kUnixEpochIn1601;
        }
        // The tick count runs on through a suspend, the unbiased interrupt
        // time stops.
        ULONGLONG awake = 0;
        if (::QueryUnbiasedInterruptTime(&awake)) {
            suspendedMs_ = static_cast<std::int64_t>(::GetTickCount64()) -
                           static_cast<std::int64_t>(awake / 10'000ULL);
        }
        return scheduling::EncodeTime(now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    }
    std::optional<std::int64_t> localSeconds() override { return localSeconds_; }
    std::int64_t suspendedMs() override { return suspendedMs_; }
    // The zone's rules for that instant: its own offset, summer or winter.
    scheduling::TDateTime timeOfDayAfter(std::int64_t seconds) override {
        const std::uint64_t ticks =
            ((static_cast<std::uint64_t>(read_.dwHighDateTime) << 32) | read_.dwLowDateTime) +
            static_cast<std::uint64_t>(seconds) * 10'000'000ULL;
        const FILETIME then{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        SYSTEMTIME utc{};
        SYSTEMTIME local{};
        if (!::FileTimeToSystemTime(&then, &utc) ||
            !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
            return scheduling::Clock::timeOfDayAfter(seconds);
        }
        return scheduling::EncodeTime(local.wHour, local.wMinute, local.wSecond,
                                      local.wMilliseconds);
    }
    // The unbiased interrupt time leaves out sleep and hibernation, which
    // the performance counter behind the standard steady clock may count.
    std::int64_t awakeMs() override {
        ULONGLONG awake = 0;
        ::QueryUnbiasedInterruptTime(&awake);
        return static_cast<std::int64_t>(awake / 10'000ULL);
    }

private:
    static constexpr std::int64_t kUnixEpochIn1601 = 11'644'473'600;
    std::optional<std::int64_t> localSeconds_;
    std::int64_t suspendedMs_ = 0;
    FILETIME read_{}; // the last reading, in UTC
};

class Win32PowerOff : public scheduling::PowerOff {
public:
    Win32PowerOff() : algorithm_(api_, platformId) {}
    scheduling::PowerOffOutcome request() override { return algorithm_.request(); }
    scheduling::PowerOffReadiness check() override { return algorithm_.check(); }

private:
    Win32Api api_;
    scheduling::WindowsPowerOff algorithm_;
};

// SetThreadExecutionState as it is.
class Win32ExecutionState : public scheduling::win32::ExecutionStateApi {
public:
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
    scheduling::WindowsSleepHold hold_{api_};
};

} // namespace

scheduling::TimeSettings initialise() {
    platformId = queryPlatformId();
    return readLocaleTimeSettings();
}

scheduling::TimeSettings reloadTimeSettings() {
    ::SetThreadLocale(LOCALE_USER_DEFAULT);
    return readLocaleTimeSettings();
}

bool isSettingsChange(const char* eventType, void* message) {
    if (eventType == nullptr || message == nullptr ||
        std::strcmp(eventType, "windows_generic_MSG") != 0) {
        return false;
    }
    return static_cast<const MSG*>(message)->message == WM_WININICHANGE;
}

std::unique_ptr<scheduling::Clock> makeClock() {
    return std::make_unique<LocalClock>();
}

std::unique_ptr<scheduling::PowerOff> makePowerOff() {
    return std::make_unique<Win32PowerOff>();
}

std::unique_ptr<scheduling::SleepHold> makeSleepHold(const std::string& /*appId*/) {
    return std::make_unique<Win32SleepHold>();
}

namespace {

// The user SID of a process's token, as a string; empty when unreadable.
std::wstring userSidOf(HANDLE process) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) {
        return {};
    }
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::wstring result;
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        LPWSTR text = nullptr;
        if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid,
                                     &text)) {
            result = text;
            ::LocalFree(text);
        }
    }
    ::CloseHandle(token);
    return result;
}

} // namespace

std::vector<std::string> arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wideArguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wideArguments == nullptr) {
        return {argv, argv + argc};
    }
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(narrow(wideArguments[i]));
    }
    ::LocalFree(wideArguments);
    return out;
}

namespace {

// A program of the windowing subsystem gets no console of its own; started
// from one (cmd.exe, PowerShell, a script), it borrows its parent's for the
// text, so that a script reads --version and --status. Only for as long as
// it writes: a program still attached is ended when that window closes.

// Whether the program is on its parent's console now: attached here (to be
// let go of after), or one it was given at its start (Wine gives a child of
// cmd.exe its console), which Windows tells with an access denied.
enum class Console { None, Attached, Given };
Console attachConsole() {
    if (::AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
        return Console::Attached;
    }
    return ::GetLastError() == ERROR_ACCESS_DENIED ? Console::Given : Console::None;
}

bool startedFromConsole() {
    static const bool started = [] {
        const Console console = attachConsole();
        if (console == Console::Attached) {
            ::FreeConsole();
        }
        return console != Console::None;
    }();
    return started;
}

bool writeAll(HANDLE stream, const void* data, DWORD size, bool console) {
    DWORD written = 0;
    const bool done = console ? ::WriteConsoleW(stream, data, size, &written, nullptr) != 0
                              : ::WriteFile(stream, data, size, &written, nullptr) != 0;
    return done && written == size;
}

// False where nothing took the text: the box then shows it.
bool writeToConsole(const std::string& text, bool isError) {
    const Console console = startedFromConsole() ? attachConsole() : Console::None;
    if (console == Console::None) {
        return false;
    }
    std::wstring wide;
    for (const wchar_t c : widen(text + "\n")) {
        if (c == L'\n') {
            wide += L'\r'; // a console's lines, and a file cmd made, end in CR LF
        }
        wide += c;
    }
    HANDLE stream = ::GetStdHandle(isError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    bool written = false;
    DWORD mode = 0;
    if (stream != nullptr && stream != INVALID_HANDLE_VALUE) {
        if (::GetConsoleMode(stream, &mode) != 0) {
            written = writeAll(stream, wide.data(), static_cast<DWORD>(wide.size()), true);
        } else {
            // Into a file or a pipe: in the console's code page, as cmd's own
            // output is, so that what reads it there reads it right.
            const std::string bytes = narrow(wide, ::GetConsoleOutputCP());
            written = writeAll(stream, bytes.data(), static_cast<DWORD>(bytes.size()), false);
        }
    }
    if (console == Console::Attached) {
        ::FreeConsole();
    }
    return written;
}

} // namespace

void writeDiagnostic(const std::string& line) {
    ::OutputDebugStringW(widen(line + "\n").c_str());
}

bool showCommandLineText(const std::string& text, bool isError) {
    if (writeToConsole(text, isError)) {
        return true;
    }
    return ::MessageBoxW(nullptr, widen(text).c_str(), L"Zhasn\u00edk syst\u00e9mu",
                         MB_OK | (isError ? MB_ICONERROR : MB_ICONINFORMATION)) != 0;
}

bool commandLineTextInBox() {
    return !startedFromConsole();
}

void consoleAnswered() {
    // The event zhasnik.com waits on beside this process, where it started
    // this one; gone from the environment, so that nothing started later
    // takes it for its own.
    wchar_t value[32] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"ZHASNIK_ANSWERED", value, 32);
    ::SetEnvironmentVariableW(L"ZHASNIK_ANSWERED", nullptr);
    if (n == 0 || n >= 32) {
        return;
    }
    wchar_t* end = nullptr;
    const unsigned long long handle = std::wcstoull(value, &end, 10);
    if (end == value || *end != L'\0' || handle == 0) {
        return;
    }
    HANDLE answered = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
    // Whatever the number names, only an event is set.
    ::SetEvent(answered);
    ::CloseHandle(answered);
}

bool windowSystemNamed() {
    return true;
}

std::string
preferredWindowSystem(const std::function<std::string(const char* name)>& /*variable*/) {
    return {}; // one window system only
}

// Pipe names are machine-wide: the user's SID makes the name this user's,
// and the pipe's access list (Qt's user access option) keeps others out.
std::string instanceChannelName(const std::string& base) {
    return base + "-instance-" + narrow(userSidOf(::GetCurrentProcess()));
}

// The balloon of the notification area is the notice here: the caller shows
// it through the tray icon.
WithdrawNotice showDesktopNotice(const DesktopNotice& /*notice*/, NoticeShown shown,
                                 std::function<void(scheduling::WarningChoice)> /*invoked*/) {
    shown(false, false);
    return [] {};
}

// The shell's notification area, through the toolkit: it is asked in the
// process itself, and nothing of it waits on another program.
std::unique_ptr<TrayItem> makeTrayItem(const std::string& /*id*/, const std::string& /*title*/,
                                       std::function<void()> /*activated*/,
                                       std::function<void()> /*hostChanged*/) {
    return nullptr;
}

bool channelUsesAccessOption() {
    return true;
}

void makeChannelPrivate(const std::string& /*path*/) {}

// A pipe ends with its last handle: nothing can delete or replace it.
std::string channelEndpoint(const std::string& /*path*/) {
    return "pipe";
}

// The temporary folder, where the lock lives, is the user's own.
bool isOwnFile(const std::string& /*path*/) {
    return true;
}

bool peerIsSameUser(std::intptr_t socketDescriptor, bool serverSide) {
    const auto pipe = reinterpret_cast<HANDLE>(socketDescriptor);
    ULONG pid = 0;
    const BOOL known = serverSide ? ::GetNamedPipeClientProcessId(pipe, &pid)
                                  : ::GetNamedPipeServerProcessId(pipe, &pid);
    if (!known) {
        return false;
    }
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        return false;
    }
    const std::wstring peer = userSidOf(process);
    ::CloseHandle(process);
    return !peer.empty() && peer == userSidOf(::GetCurrentProcess());
}

} // namespace platform
