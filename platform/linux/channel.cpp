#include "platform/channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

// A folder that is this user's alone: made with mode 0700 where it is
// missing, and taken only if it is a folder itself (no link followed), this
// user's, and nobody else's to enter. Another user who made it first gets
// nothing from it: it is passed over.
bool privateFolder(const std::string& path, bool make) {
    if (make) {
        ::mkdir(path.c_str(), S_IRWXU);
    }
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

std::string absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

} // namespace

// The runtime folder where it is the user's own (mode 0700, made by the
// session); else a folder of the user's own under the home's cache (named
// for this machine too, as a home may be shared by several), else one in
// the temporary folder; never a name in a folder that others may write to,
// where another user could make it first. Nothing where none of them can be
// had: the program then runs without the channel.
std::string instanceChannelName(const std::string& base) {
    const std::string runtime = absoluteFromEnvironment("XDG_RUNTIME_DIR");
    if (!runtime.empty() && privateFolder(runtime, false)) {
        return runtime + "/" + base + ".instance";
    }
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::string cache = absoluteFromEnvironment("XDG_CACHE_HOME");
    const std::string home = absoluteFromEnvironment("HOME");
    if (cache.empty() && !home.empty()) {
        cache = home + "/.cache";
        ::mkdir(cache.c_str(), S_IRWXU);
    }
    if (!cache.empty() && privateFolder(cache + "/" + base, true)) {
        return cache + "/" + base + "/" + base + "-" + host + ".instance";
    }
    std::string temporary = absoluteFromEnvironment("TMPDIR");
    if (temporary.empty()) {
        temporary = "/tmp";
    }
    const std::string folder = temporary + "/" + base + "-" + std::to_string(::getuid());
    if (privateFolder(folder, true)) {
        return folder + "/" + base + ".instance";
    }
    return {};
}

bool channelUsesAccessOption() {
    return false;
}

// Bound in the user's runtime folder (mode 0700), or in the shared temporary
// folder with the umask's mode, where nobody else may write to it anyway once
// this is done; the peer check holds in either case.
void makeChannelPrivate(const std::string& path) {
    ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
}

std::string channelEndpoint(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return {};
    }
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

bool isOwnFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && info.st_uid == ::getuid();
}

bool peerIsSameUser(std::intptr_t socketDescriptor, bool /*serverSide*/) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) !=
        0) {
        return false;
    }
    return peer.uid == ::getuid();
}

} // namespace platform
