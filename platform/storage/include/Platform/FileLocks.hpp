#pragma once

namespace Platform {

/// An advisory lock on the whole open file `fd`, held by its open description: every
/// descriptor that shares it holds the lock, and closing the last one releases it.
/// Other processes honour it only by taking the lock themselves.

/// Waits until the exclusive lock is ours (a signal does not end the wait). False, errno
/// set, when it cannot be taken at all.
bool lockExclusively(int fd);
/// Takes the exclusive lock only while nobody else holds it. False, errno set
/// (EWOULDBLOCK: someone does), otherwise.
bool tryLockExclusively(int fd);
/// Gives the lock up before the descriptor is closed.
void unlock(int fd);

}  // namespace Platform
