#include "platform/system.h"

#include "platform/windows/utf.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

namespace platform {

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

} // namespace platform
