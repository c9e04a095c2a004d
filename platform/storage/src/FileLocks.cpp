/*
 * Takes and releases advisory flock locks, which belong to the open file description; taking one
 * either waits, through signals, or returns at once.
 */
#include "Platform/FileLocks.hpp"

#include <sys/file.h>

#include <cerrno>

namespace Platform {

bool lockExclusively(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool tryLockExclusively(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

void unlock(int fd) {
    ::flock(fd, LOCK_UN);
}

}  // namespace Platform
