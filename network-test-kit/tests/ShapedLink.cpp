/*
 * Gives the calling thread a private network namespace and turns the loopback interface inside it
 * into a slow, narrow link. The namespace has to come first, so that the later steps change its
 * own lo and not the host's. The first step that fails ends the work and is returned as text.
 */
#include "ShapedLink.hpp"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace NetworkTestKit::Testing {

namespace {

std::string lastError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Runs a program by absolute path and waits for it; its exit status, or -1.
int runProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The argument array is complete before the fork, so the child only has to call execv and
    // _exit.
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

std::string enterShapedNamespace(const std::string& rate) {
    if (::unshare(CLONE_NEWNET) != 0) return lastError("unshare(CLONE_NEWNET)");
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0) return lastError("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    request.ifr_mtu = 1500;
    // ifr_mtu and ifr_flags share a union, so the MTU is applied before the flags are read over
    // it.
    const bool configured = ::ioctl(control, SIOCSIFMTU, &request) == 0 &&
                            ::ioctl(control, SIOCGIFFLAGS, &request) == 0 &&
                            (request.ifr_flags |= IFF_UP, ::ioctl(control, SIOCSIFFLAGS, &request) == 0);
    // The text is built before close, which may change errno.
    const std::string failure = configured ? std::string() : lastError("bringing up lo");
    ::close(control);
    if (!failure.empty()) return failure;
    if (::access("/usr/sbin/tc", X_OK) != 0) return "no /usr/sbin/tc";
    // The burst has to hold one whole frame, or tbf would drop full-sized ones.
    if (runProgram({"/usr/sbin/tc", "qdisc", "add", "dev", "lo", "root", "tbf", "rate", rate, "burst", "1600",
                    "limit", "3000"}) != 0)
        return "tc refused to shape lo";
    return {};
}

}  // namespace NetworkTestKit::Testing
