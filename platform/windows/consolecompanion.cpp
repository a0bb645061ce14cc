// zhasnik.com: the console's way in to zhasnik.exe. cmd.exe and PowerShell
// wait for a program of the console subsystem and take its exit code, but
// not for one of the windowing subsystem, whose answers then came after the
// next prompt with %errorlevel% 0. Typed as `zhasnik`, this one is found
// first (PATHEXT lists .COM before .EXE); it starts the window program
// beside it with the same arguments and this console's streams, and ends
// with its exit code once it has answered and ended, or with 0 once it
// stays on as the running timer (it says so through the event named in
// ZHASNIK_ANSWERED). The Start menu and the installer start zhasnik.exe
// itself, as before.

#include <windows.h>

#include <cstdint>
#include <string>

namespace {

// The command line after the program's own name, as the console gave it:
// quoted or not, the name ends at its first unquoted blank.
const wchar_t* argumentsOf(const wchar_t* line) {
    bool quoted = false;
    for (; *line != L'\0'; ++line) {
        if (*line == L'"') {
            quoted = !quoted;
        } else if (!quoted && (*line == L' ' || *line == L'\t')) {
            break;
        }
    }
    return line;
}

void inherit(DWORD which) {
    HANDLE stream = ::GetStdHandle(which);
    if (stream != nullptr && stream != INVALID_HANDLE_VALUE) {
        ::SetHandleInformation(stream, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
}

int fail(const wchar_t* text) {
    DWORD written = 0;
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    ::WriteConsoleW(err, text, static_cast<DWORD>(std::wstring(text).size()), &written, nullptr);
    return 1;
}

} // namespace

int wmain() {
    // The window program: this one's path with .exe for .com.
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (n == 0) {
            return fail(L"zhasnik: nelze zjistit vlastn\u00ed cestu\r\n");
        }
        if (n < exe.size()) {
            exe.resize(n);
            break;
        }
        exe.resize(exe.size() * 2);
    }
    const std::size_t dot = exe.find_last_of(L'.');
    if (dot == std::wstring::npos || exe.find_last_of(L"\\/") > dot) {
        return fail(L"zhasnik: nelze naj\u00edt zhasnik.exe\r\n");
    }
    exe.replace(dot, std::wstring::npos, L".exe");

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE answered = ::CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    if (answered == nullptr) {
        return fail(L"zhasnik: nelze spustit zhasnik.exe\r\n");
    }
    ::SetEnvironmentVariableW(L"ZHASNIK_ANSWERED",
                              std::to_wstring(reinterpret_cast<std::uintptr_t>(answered)).c_str());

    std::wstring line = L"\"" + exe + L"\"" + argumentsOf(::GetCommandLineW());
    inherit(STD_INPUT_HANDLE);
    inherit(STD_OUTPUT_HANDLE);
    inherit(STD_ERROR_HANDLE);
    STARTUPINFOW start{};
    start.cb = sizeof(start);
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                         &start, &started) == 0) {
        return fail(L"zhasnik: nelze spustit zhasnik.exe\r\n");
    }
    ::CloseHandle(started.hThread);
    // Ctrl+C ends the wait, not the timer: the window program has no console.
    const HANDLE waited[] = {started.hProcess, answered};
    const DWORD which = ::WaitForMultipleObjects(2, waited, FALSE, INFINITE);
    DWORD code = 0;
    if (which == WAIT_OBJECT_0 && ::GetExitCodeProcess(started.hProcess, &code) == 0) {
        code = 1;
    }
    return static_cast<int>(code);
}
