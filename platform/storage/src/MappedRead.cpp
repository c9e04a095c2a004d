// Reads files where the page cache holds them, surviving a file cut short underneath.
#include "Platform/MappedRead.hpp"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

namespace Platform {
namespace {

// The guarded stretch of the thread that reads one: plain values, which a signal
// handler may read.
thread_local sigjmp_buf* t_escape = nullptr;
thread_local const unsigned char* t_begin = nullptr;
thread_local const unsigned char* t_end = nullptr;

struct sigaction g_previous {};

void onBusError(int signal, siginfo_t* info, void* context) {
    const auto* at = static_cast<const unsigned char*>(info->si_addr);
    if (t_escape && at >= t_begin && at < t_end) siglongjmp(*t_escape, 1);
    // Not ours: whoever handled it before handles it, or the fault ends the process as
    // it would have, when the instruction runs again.
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) return g_previous.sa_sigaction(signal, info, context);
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        return g_previous.sa_handler(signal);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
}

bool guardInstalled() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &g_previous) == 0;
    }();
    return installed;
}

}  // namespace

MappedReadResult readMapped(int fd, std::uint64_t offset, std::size_t length, MappedConsumer consume, void* context) {
    if (length == 0) return MappedReadResult::read;
    if (!guardInstalled()) return MappedReadResult::unmapped;
    void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset));
    if (map == MAP_FAILED) return MappedReadResult::unmapped;
    const auto* data = static_cast<const unsigned char*>(map);
    // Faulted in as a sequential read, the kernel reads ahead in large folios (where the
    // file system keeps them), in requests as large as the device's read-ahead: about
    // half the processor time of reading the same bytes as pages asked for one by one,
    // and a tenth of the time to let them go. An error here (a file cut short) shows in
    // the read below.
    ::madvise(map, length, MADV_SEQUENTIAL);
#ifdef MADV_POPULATE_READ
    ::madvise(map, length, MADV_POPULATE_READ);
#endif
    sigjmp_buf escape;
    // volatile: read again after a jump back here.
    volatile bool shrank = false;
    if (sigsetjmp(escape, 1) == 0) {
        t_begin = data;
        t_end = data + length;
        t_escape = &escape;
        consume(context, data, length);
    } else {
        shrank = true;
    }
    t_escape = nullptr;
    t_begin = t_end = nullptr;
    ::munmap(map, length);
    return shrank ? MappedReadResult::shrank : MappedReadResult::read;
}

}  // namespace Platform
