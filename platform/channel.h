#pragma once

// The seam to the operating system: the channel a later start reaches the
// running program by, and what keeps it this user's.

#include <cstdint>
#include <string>

namespace platform {

// The name of the channel a later start of the program uses to reach the one
// that runs, private to this user: a socket path in a folder of the user's
// own, or a name that carries the user's identity; empty where no such
// place can be had.
std::string instanceChannelName(const std::string& base);

// Whether the toolkit's user access option makes the channel this user's (a
// pipe's access list). Where it does not (a socket, which the option binds
// elsewhere and renames over whatever has the name), the channel is bound
// where it stands and made private by makeChannelPrivate().
bool channelUsesAccessOption();
void makeChannelPrivate(const std::string& path);

// What tells the endpoint at `path` apart from one made there later (a
// socket file's device and inode); empty when nothing is there. Constant
// where an endpoint cannot be deleted or replaced (a pipe).
std::string channelEndpoint(const std::string& path);

// Whether a file belongs to this user (where files have owners).
bool isOwnFile(const std::string& path);

// Whether the process at the other end of a connected local socket (its
// native descriptor or handle; the server's end or the client's) runs as
// this user.
bool peerIsSameUser(std::intptr_t socketDescriptor, bool serverSide);

} // namespace platform
