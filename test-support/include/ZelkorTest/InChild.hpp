#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace ZelkorTest {

/// Runs `body` in a forked child once `prepare` has given it the state the test needs
/// (false: it could not, and `unprepared` says so). A failure in the child fails the
/// test, and so does the child ending by a signal, as an abort does; the child's
/// changes to files stay, its changes to memory do not.
inline void inPreparedChild(const std::function<bool()>& prepare, const std::function<void()>& body,
                            const char* unprepared) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!prepare()) ::_exit(3);
        body();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_NE(WEXITSTATUS(status), 3) << unprepared;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed (its output is above)";
}

}  // namespace ZelkorTest
