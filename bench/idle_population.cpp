// Fills the machine with idle processes and threads, so that the cost benches
// compare against htop and top on a process table the size of a desktop session
// rather than a bare server's: both tools read every process (htop every thread
// too), while our screens pay a fixed cost for drawing. Nothing here uses CPU
// after start-up: every thread blocks in pause() until the group is killed.
//
// Usage: bench_idle_population PROCESSES THREADS_PER_PROCESS
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

bool parseCount(const char* text, int low, int high, int& out) {
    const std::string_view view(text);
    auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), out);
    return error == std::errc{} && end == view.data() + view.size() && out >= low && out <= high;
}

void* blockForever(void*) {
    for (;;) ::pause();
    return nullptr;
}

[[noreturn]] void runChild(pid_t parent, int threads) {
    // Dies with the parent, so a killed bench never leaves the population behind;
    // a parent that died before the request took effect is caught by the check.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(0);
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, 64 * 1024);
    for (int i = 1; i < threads; ++i) {
        pthread_t thread;
        if (::pthread_create(&thread, &attributes, blockForever, nullptr) != 0) break;
    }
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    int processes = 0;
    int threads = 0;
    if (argc != 3 || !parseCount(argv[1], 1, 20000, processes) || !parseCount(argv[2], 1, 256, threads)) {
        std::fprintf(stderr, "usage: %s PROCESSES THREADS_PER_PROCESS (1-20000, 1-256)\n", argc > 0 ? argv[0] : "bench_idle_population");
        return 2;
    }
    // Blocked before the first fork, so a bench that ends the population while it
    // is still starting goes through the same orderly end; the children inherit the
    // mask and are ended by the parent or by its death.
    sigset_t ending;
    ::sigemptyset(&ending);
    ::sigaddset(&ending, SIGTERM);
    ::sigaddset(&ending, SIGINT);
    ::sigaddset(&ending, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &ending, nullptr);

    const pid_t parent = ::getpid();
    std::vector<pid_t> children;
    children.reserve(static_cast<std::size_t>(processes));
    for (int i = 0; i < processes; ++i) {
        const pid_t child = ::fork();
        if (child < 0) {
            std::perror("fork");
            break;
        }
        if (child == 0) runChild(parent, threads);
        children.push_back(child);
    }
    std::printf("%zu processes of %d threads each\n", children.size(), threads);
    std::fflush(stdout);

    // The bench ends the population by signalling this process.
    int signal = 0;
    ::sigwait(&ending, &signal);
    for (pid_t child : children) ::kill(child, SIGKILL);
    for (pid_t child : children) ::waitpid(child, nullptr, 0);
    return 0;
}
