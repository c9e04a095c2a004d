// zelkor-pro-session-watch: holds the session of a run whose keyring does not keep it, and
// logs that session out at the account server once the application has ended, however it
// ended (a quit, exit(), _exit(), a crash, SIGKILL). Started by the application itself; it
// reads what it holds from its standard input only.

#include <Platform/ExitWatch.hpp>
#include <Platform/HttpClient.hpp>
#include <Platform/OwnProcess.hpp>
#include <Platform/RunName.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each try, as long as the application itself waits for a logout at quit.
constexpr std::chrono::seconds attemptLimit{3};
// The server may be away for a while (a restart, a dropped link): the logout is sent again,
// less and less often, for as long as a user would still take the sign-out to be under way.
constexpr std::chrono::seconds firstPause{1};
constexpr std::chrono::seconds longestPause{60};
constexpr std::chrono::minutes retryFor{10};

bool fitsAHeader(const std::string& text) {
    for (const char c : text)
        if (c == '\r' || c == '\n' || c == '\0' || c == '\t') return false;
    return !text.empty();
}

struct Held {
    std::string token;
    // The session's mark (the token's SHA-256), the only thing ever written to a file.
    std::string mark;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

std::string marksOf(const std::vector<Held>& held) {
    std::string marks;
    for (const Held& session : held) marks += session.mark + '\n';
    return marks;
}

// Done, or a token the server no longer knows: the session is over. A 5xx, a 429 or no
// answer leaves it valid at the server.
bool settled(const Platform::HttpResponse& response) {
    return response.received() && ((response.status >= 200 && response.status <= 299) || response.status == 401);
}

}  // namespace

int main() {
    // The token stays out of core files and out of reach of a debugger of the same user.
    Platform::keepOwnMemoryPrivate();
    // Only the end of the application (or of the session, SIGTERM) makes it act.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // The account server's address, the folder where an ending not yet confirmed is noted,
    // then each session held, a line each: its token, a tab, its mark.
    const std::vector<std::string> payload = lines(Platform::awaitWatchedEnd(0));
    // From now on a SIGTERM (the desktop session ending) ends the retries; what is still
    // unconfirmed stays noted for the next start.
    std::signal(SIGTERM, SIG_DFL);
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    ::sigprocmask(SIG_UNBLOCK, &terminate, nullptr);
    if (payload.size() < 3) return 0;
    const std::string& base = payload[0];
    const std::string url = base + "/api/auth/logout";
    // The account server the application was configured with, over https (or loopback).
    if (!Platform::isBareBaseUrl(base) || !Platform::isAllowedHttpUrl(url)) return 2;
    const std::filesystem::path notes(payload[1]);
    std::vector<Held> held;
    for (std::size_t i = 2; i < payload.size(); ++i) {
        const std::size_t tab = payload[i].find('\t');
        if (tab == std::string::npos) return 2;
        held.push_back({payload[i].substr(0, tab), payload[i].substr(tab + 1)});
    }
    // A payload with anything that cannot go into a header is not one the application
    // wrote: nothing of it is sent.
    for (const Held& session : held)
        if (!fitsAHeader(session.token) || !fitsAHeader(session.mark)) return 2;
    // Noted before the first try: however this process ends (killed, the machine going
    // down), the next start finds what was not confirmed. Marks only, never a token.
    std::optional<Platform::HeldFile> note;
    if (notes.is_absolute()) note = Platform::HeldFile::make(notes, marksOf(held));
    const auto giveUp = std::chrono::steady_clock::now() + retryFor;
    std::chrono::seconds pause = firstPause;
    for (;;) {
        std::vector<Held> left;
        for (const Held& session : held) {
            Platform::HttpRequest request;
            request.method = "POST";
            request.url = url;
            request.headers.emplace_back("Authorization", "Bearer " + session.token);
            request.totalTimeout = attemptLimit;
            if (!settled(Platform::performHttp(request))) left.push_back(session);
        }
        held = std::move(left);
        if (held.empty()) return 0;  // the note goes with it
        if (note) (void)note->rewrite(marksOf(held));
        if (std::chrono::steady_clock::now() + pause > giveUp) break;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, longestPause);
    }
    // The server never confirmed: the note stays for the next start to say so.
    if (note) note->leave();
    return 1;
}
