/*
 * Asks the kernel for the peer's pid, uid and gid through SO_PEERCRED; an answer whose size
 * differs from ucred is refused and reported as EPROTO.
 */
#include "Platform/PeerCredentials.hpp"

#include <sys/socket.h>

#include <cerrno>

namespace Platform {

std::optional<PeerCredentials> peerCredentials(int socketFd, int* error) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) {
        if (error) *error = length != sizeof peer ? EPROTO : errno;
        return std::nullopt;
    }
    return PeerCredentials{peer.pid, peer.uid, peer.gid};
}

}  // namespace Platform
