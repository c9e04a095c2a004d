#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>

#include "ZelkorTest/InChild.hpp"

namespace ZelkorTest {

/// Runs `body` in a child process that the machine gives no further thread: as the
/// account "nobody" with a process limit of nothing, as when the process numbers of a
/// busy machine are used up (root's limit is not enforced, so the child drops to an
/// ordinary account first). The caller must be root; it is skipped otherwise. A failure
/// in the child fails the test; so does the child ending by a signal, as an abort does.
inline void inChildWithoutThreads(const std::function<void()>& body) {
    if (::geteuid() != 0) GTEST_SKIP() << "a process limit of nothing needs an ordinary account: run as root";
    inPreparedChild(
        [] {
            const struct rlimit none {0, 0};
            return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0 &&
                   ::setrlimit(RLIMIT_NPROC, &none) == 0;
        },
        body, "the child could not drop to an ordinary account");
}

}  // namespace ZelkorTest
