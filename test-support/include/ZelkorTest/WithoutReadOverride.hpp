#pragma once

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>

#include "ZelkorTest/InChild.hpp"

namespace ZelkorTest {

/// Runs `body` in a child process that honours every file's permission bits: as root,
/// without the capabilities that let root read, list and search whatever it likes
/// (capabilities belong to a thread, so only a process of its own can drop them for
/// every thread a body starts). A failure in the child fails the test; the child's
/// changes to files stay, its changes to memory do not.
inline void inChildWithoutReadOverride(const std::function<void()>& body) {
    inPreparedChild(
        [] {
            if (::geteuid() != 0) return true;
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[2] = {};
            // Straight to the kernel: the product never drops capabilities, so no
            // platform call exists for it; only this fixture needs it.
            if (::syscall(SYS_capget, &header, data) != 0) return false;
            const unsigned dropped = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
            data[0].effective &= ~dropped;
            data[0].permitted &= ~dropped;
            data[0].inheritable &= ~dropped;
            return ::syscall(SYS_capset, &header, data) == 0;
        },
        body, "the child could not drop root's read override");
}

}  // namespace ZelkorTest
