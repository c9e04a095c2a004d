#pragma once

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ZelkorTest {

/// Names the calling process (its first thread), as prctl(PR_SET_NAME) does, in a child
/// just forked from a test with other threads. The sanitizers' wrapper of prctl also
/// records the name in their thread list under its lock; another thread of the parent
/// may have held that lock at the fork, and the child, alone with the copy, then waits
/// on it for ever. The bare system call takes no lock in this process.
inline void nameForkedChild(const char* name) {
    // Stays here, not in platform/: only tests fork children that rename themselves, to play a program that renames itself.
    ::syscall(SYS_prctl, PR_SET_NAME, name, 0UL, 0UL, 0UL);
}

}  // namespace ZelkorTest
