#pragma once

#include <sys/types.h>

#include <optional>

namespace Platform {

/// Who is at the other end of a connected local socket, as the kernel recorded it when
/// the connection was made (for a client: who called listen; for a server: who called
/// connect).
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

/// Nothing when the kernel cannot say; then `error`, when given, holds the reason.
std::optional<PeerCredentials> peerCredentials(int socketFd, int* error = nullptr);

}  // namespace Platform
