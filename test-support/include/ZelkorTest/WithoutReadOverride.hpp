#pragma once

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace ZelkorTest {

/// Runs `body` in a child process that honours every file's permission bits: as root,
/// without the capabilities that let root read, list and search whatever it likes
/// (capabilities belong to a thread, so only a process of its own can drop them for
/// every thread a body starts). A failure in the child fails the test; the child's
/// changes to files stay, its changes to memory do not.
inline void inChildWithoutReadOverride(const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[2] = {};
            // Straight to the kernel: the product never drops capabilities, so no
            // platform call exists for it; only this fixture needs it.
            if (::syscall(SYS_capget, &header, data) != 0) ::_exit(3);
            const unsigned dropped = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
            data[0].effective &= ~dropped;
            data[0].permitted &= ~dropped;
            data[0].inheritable &= ~dropped;
            if (::syscall(SYS_capset, &header, data) != 0) ::_exit(3);
        }
        body();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_NE(WEXITSTATUS(status), 3) << "the child could not drop root's read override";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed (its output is above)";
}

}  // namespace ZelkorTest
