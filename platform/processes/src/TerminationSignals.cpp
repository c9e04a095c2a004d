/*
 * Turns SIGTERM, SIGINT and SIGHUP into bytes on a pipe, so ordinary code can wait on a descriptor
 * and handle the request outside the signal handler. install must come first; take then reads from
 * the descriptor it returns.
 */
#include "Platform/TerminationSignals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace Platform::TerminationSignals {

namespace {

int g_writeEnd = -1;

void onSignal(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    // A full pipe already holds a request to end; one more adds nothing.
    [[maybe_unused]] ssize_t written = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}

}  // namespace

int install() {
    static std::once_flag once;
    static int readEnd = -1;
    std::call_once(once, [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
        // Set before the handlers are installed, since a signal may arrive at once.
        g_writeEnd = ends[1];
        readEnd = ends[0];
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
    });
    return readEnd;
}

int take(int fd) {
    unsigned char byte = 0;
    ssize_t got;
    do {
        got = ::read(fd, &byte, 1);
    } while (got < 0 && errno == EINTR);
    // The byte is the signal's number; 0 means none was waiting or the read failed.
    return got == 1 ? byte : 0;
}

}  // namespace Platform::TerminationSignals
