// zelkor-pro-session-watch: holds the session of a run whose keyring does not keep it, and
// logs that session out at the account server once the application has ended, however it
// ended (a quit, exit(), _exit(), a crash, SIGKILL). Started by the application itself; it
// reads what it holds from its standard input only.
#include <Platform/ExitWatch.hpp>
#include <Platform/HttpClient.hpp>

#include <sys/prctl.h>

#include <chrono>
#include <csignal>
#include <string>

namespace {

// As long as the application itself waits for a logout at quit.
constexpr std::chrono::seconds logoutLimit{3};

bool fitsAHeader(const std::string& text) {
    for (const char c : text)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return !text.empty();
}

}  // namespace

int main() {
    // The token stays out of core files and out of reach of a debugger of the same user.
    ::prctl(PR_SET_DUMPABLE, 0);
    // Only the end of the application (or of the session, SIGTERM) makes it act.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    const std::string held = Platform::awaitWatchedEnd(0);
    const std::size_t split = held.find('\n');
    if (split == std::string::npos) return 0;
    const std::string base = held.substr(0, split);
    const std::string token = held.substr(split + 1);
    if (!fitsAHeader(token)) return 2;
    Platform::HttpRequest request;
    request.method = "POST";
    request.url = base + "/api/auth/logout";
    // The account server the application was configured with, over https (or loopback).
    if (!Platform::isBareBaseUrl(base) || !Platform::isAllowedHttpUrl(request.url)) return 2;
    request.headers.emplace_back("Authorization", "Bearer " + token);
    request.totalTimeout = logoutLimit;
    const Platform::HttpResponse response = Platform::performHttp(request);
    return response.received() ? 0 : 1;
}
