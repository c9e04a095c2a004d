#include "Platform/ReadLease.hpp"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>

namespace Platform {

namespace {

// The kernel signals a lease's holder when someone asks to write the file, and a
// signal nobody handles ends the process. The break is told through F_SETSIG with a
// real-time signal of our own, set to be ignored before the first lease: the kernel
// then drops it at once, so it interrupts no thread and needs no handler on any. Where
// another part of the process already handles that signal, leases are not used (zero).
int leaseSignal() {
    static const int signal = [] {
        const int chosen = SIGRTMAX;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        struct sigaction before {};
        if (::sigaction(chosen, &ignore, &before) != 0) return 0;
        const bool wasFree =
            !(before.sa_flags & SA_SIGINFO) && (before.sa_handler == SIG_DFL || before.sa_handler == SIG_IGN);
        if (wasFree) return chosen;
        ::sigaction(chosen, &before, nullptr);
        return 0;
    }();
    return signal;
}

}  // namespace

ReadLease::ReadLease(int fd) {
    const int signal = leaseSignal();
    if (fd < 0 || signal == 0) return;
    // A read lease on a descriptor open for writing is refused as if someone else
    // wrote: only a reading descriptor can ask.
    const int mode = ::fcntl(fd, F_GETFL);
    if (mode < 0 || (mode & O_ACCMODE) != O_RDONLY) return;
    if (::fcntl(fd, F_SETSIG, signal) != 0) return;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        m_fd = fd;
        m_state = State::held;
        return;
    }
    // EAGAIN is the kernel's "open for writing"; every other refusal (leases off,
    // a file system without them, another user's file) says nothing about writers.
    if (errno == EAGAIN) m_state = State::openForWriting;
}

ReadLease::~ReadLease() { release(); }

ReadLease::ReadLease(ReadLease&& other) noexcept : m_fd(other.m_fd), m_state(other.m_state) { other.m_fd = -1; }

bool ReadLease::standing() const {
    // A lease being broken reads as unlocked; one the kernel took back after the
    // break time is gone.
    return m_fd >= 0 && ::fcntl(m_fd, F_GETLEASE) == F_RDLCK;
}

void ReadLease::release() {
    if (m_fd < 0) return;
    ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
    m_fd = -1;
}

OpenForWriting openForWritingNow(int fd) {
    ReadLease lease(fd);
    switch (lease.state()) {
        case ReadLease::State::held:
            // Someone who opened it for writing within the look broke the lease.
            return lease.standing() ? OpenForWriting::no : OpenForWriting::yes;
        case ReadLease::State::openForWriting:
            return OpenForWriting::yes;
        case ReadLease::State::unavailable:
            break;
    }
    return OpenForWriting::cannotTell;
}

}  // namespace Platform
