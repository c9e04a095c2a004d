// zelkor-pro-session-watch: holds the session of a run whose keyring does not keep it, and
// logs that session out at the account server once the application has ended, however it
// ended (a quit, exit(), _exit(), a crash, SIGKILL). Started by the application itself; it
// reads what it holds from its standard input only.

#include <Platform/ExitWatch.hpp>
#include <Platform/HttpClient.hpp>
#include <Platform/OwnProcess.hpp>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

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
    Platform::keepOwnMemoryPrivate();
    // Only the end of the application (or of the session, SIGTERM) makes it act.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // The account server's address, then each session held, a line each.
    const std::string held = Platform::awaitWatchedEnd(0);
    std::size_t split = held.find('\n');
    if (split == std::string::npos) return 0;
    const std::string base = held.substr(0, split);
    const std::string url = base + "/api/auth/logout";
    // The account server the application was configured with, over https (or loopback).
    if (!Platform::isBareBaseUrl(base) || !Platform::isAllowedHttpUrl(url)) return 2;
    std::vector<std::string> tokens;
    while (split != std::string::npos) {
        const std::size_t next = held.find('\n', split + 1);
        tokens.push_back(
            held.substr(split + 1, next == std::string::npos ? std::string::npos : next - split - 1));
        split = next;
    }
    // A payload with anything that cannot go into a header is not one the application
    // wrote: nothing of it is sent.
    for (const std::string& token : tokens)
        if (!fitsAHeader(token)) return 2;
    int status = 0;
    for (const std::string& token : tokens) {
        Platform::HttpRequest request;
        request.method = "POST";
        request.url = url;
        request.headers.emplace_back("Authorization", "Bearer " + token);
        request.totalTimeout = logoutLimit;
        if (!Platform::performHttp(request).received()) status = 1;
    }
    return status;
}
