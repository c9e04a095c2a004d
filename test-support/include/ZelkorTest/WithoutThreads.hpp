#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace ZelkorTest {

/// Runs `body` in a child process that the machine gives no further thread: as the
/// account "nobody" with a process limit of nothing, as when the process numbers of a
/// busy machine are used up (root's limit is not enforced, so the child drops to an
/// ordinary account first). The caller must be root; it is skipped otherwise. A failure
/// in the child fails the test; so does the child ending by a signal, as an abort does.
inline void inChildWithoutThreads(const std::function<void()>& body) {
    if (::geteuid() != 0) GTEST_SKIP() << "a process limit of nothing needs an ordinary account: run as root";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const struct rlimit none {0, 0};
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
            ::setrlimit(RLIMIT_NPROC, &none) != 0)
            ::_exit(3);
        body();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_NE(WEXITSTATUS(status), 3) << "the child could not drop to an ordinary account";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed (its output is above)";
}

}  // namespace ZelkorTest
