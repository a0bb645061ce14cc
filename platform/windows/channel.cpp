#include "platform/channel.h"

#include "platform/windows/utf.h"

#include <windows.h>

#include <sddl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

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

// Pipe names are machine-wide: the user's SID makes the name this user's,
// and the pipe's access list (Qt's user access option) keeps others out.
std::string instanceChannelName(const std::string& base) {
    return base + "-instance-" + narrow(userSidOf(::GetCurrentProcess()));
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
