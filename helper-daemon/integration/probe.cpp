// A stand-in for the application in the daemon's integration tests: it talks to
// the daemon socket the way the application's client does and prints each reply
// as one line of JSON ("error: <why>" when a call fails). The raw-* actions send
// hostile frames on a fresh connection and print "closed" when the daemon hangs up.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "Platform/HelperSocketClient.hpp"

namespace {

// An empty reply means the call itself failed, and the reason is then taken from the client.
// std::endl flushes, so a test reading through a pipe sees each line at once.
void print(const std::optional<nlohmann::json>& reply, const Platform::HelperSocketClient& client) {
    if (reply) {
        std::cout << reply->dump() << std::endl;
    } else {
        std::cout << "error: " << client.lastError().english() << std::endl;
    }
}

// Sends the bytes as they are and prints one of three outcomes: "closed", the payload of a reply,
// or "open" when nothing has happened after eight seconds.
void rawExchange(const std::string& socketPath, const std::string& bytes) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path stays terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::cout << "error: cannot connect" << std::endl;
        return;
    }
    // The daemon may already have hung up; MSG_NOSIGNAL turns that into an error instead of a
    // SIGPIPE that would end the probe. The result is ignored because the poll and read below show
    // the outcome.
    [[maybe_unused]] ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    pollfd p{fd, POLLIN, 0};
    char buffer[4096];
    // A hang-up wakes poll as well, and recv then returns 0, so a closed connection is reported
    // without waiting out the time.
    if (::poll(&p, 1, 8000) == 1) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            std::cout << "closed" << std::endl;
        } else {
            // A reply frame: print its payload (after the 4-byte length).
            std::cout << std::string(buffer + std::min<ssize_t>(n, 4), buffer + n) << std::endl;
        }
    } else {
        std::cout << "open" << std::endl;
    }
    ::close(fd);
}

// Writes the length as four bytes, highest first: 65537 is 0x00010001 and gives 00 01 00 01. The
// braces build the string from four single characters, so zero bytes are kept.
std::string header(std::uint32_t length) {
    return {static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
            static_cast<char>(length)};
}

}  // namespace

// The actions run in the order given, and the client calls share one client object. A failed call
// is only printed; the exit code is 2 for wrong usage and otherwise 0.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: zelkor-helper-probe SOCKET [version|state|perform JSON|repeat N JSON|raw-oversize|"
                     "raw-bad-utf8|raw-not-object|raw-unknown-method|raw-zero-length|raw-nul-suffix|raw-huge-number|raw-silent]...\n";
        return 2;
    }
    const std::string socketPath = argv[1];
    std::cout << "pid " << ::getpid() << std::endl;
    Platform::HelperSocketClient client(socketPath);
    for (int i = 2; i < argc; ++i) {
        const std::string action = argv[i];
        if (action == "version") {
            auto version = client.getVersion();
            std::optional<nlohmann::json> shown;
            if (version) {
                shown = nlohmann::json{{"version", version->version}, {"protocolVersion", version->protocolVersion}};
                // The digest is left out when the daemon gave none, rather than shown as empty.
                if (version->executableDigest) (*shown)["executableDigest"] = *version->executableDigest;
            }
            print(shown, client);
        } else if (action == "state") {
            auto state = client.readState();
            // The two branches have different types, so the first is spelled out as an optional.
            print(state ? std::optional<nlohmann::json>(state->state) : std::nullopt, client);
        } else if ((action == "perform" || action == "repeat") && i + 1 < argc) {
            int times = 1;
            if (action == "repeat") {
                times = std::stoi(argv[++i]);
                // In "repeat 3 JSON" the index now stands on the 3, so one more argument must
                // follow.
                if (i + 1 >= argc) return 2;
            }
            // With exceptions off, text that is not JSON gives a discarded value, which is still
            // handed to perform().
            auto command = nlohmann::json::parse(argv[++i], nullptr, false);
            for (int t = 0; t < times; ++t) {
                auto reply = client.perform(command);
                std::optional<nlohmann::json> shown;
                // A command that was turned down still has a reply, printed with success false;
                // "error:" is for calls without one.
                if (reply) {
                    // The reply as the client read it, its notes included.
                    shown = nlohmann::json{{"success", reply->success}, {"message", reply->message}};
                    // Each key comes into being with its first push_back, so an empty list leaves
                    // no key in the output.
                    for (auto [member, settings] :
                         {std::pair{"lost", &reply->lost}, std::pair{"takenOver", &reply->takenOver}}) {
                        for (const auto& setting : *settings) {
                            if (setting.fan) {
                                (*shown)[member].push_back({{"fan", *setting.fan}});
                            } else {
                                (*shown)[member].push_back({{"batteries", setting.batteries}});
                            }
                        }
                    }
                    for (const auto& failure : reply->failed) {
                        // The code is always shown; fan, device and error appear only when they
                        // are set.
                        nlohmann::json reason{{"code", failure.code}};
                        if (failure.fan) reason["fan"] = *failure.fan;
                        if (!failure.device.empty()) reason["device"] = failure.device;
                        if (!failure.error.empty()) reason["error"] = failure.error;
                        (*shown)["failed"].push_back(std::move(reason));
                    }
                    // A battery without a known percentage is shown with a limit of null, so the
                    // key is there either way.
                    for (const auto& battery : reply->staysAt) {
                        (*shown)["staysAt"].push_back(
                            {{"battery", battery.battery},
                             {"limit",
                              battery.percent ? nlohmann::json(*battery.percent) : nlohmann::json()}});
                    }
                }
                print(shown, client);
            }
        } else if (action == "raw-oversize") {
            // The length announces 65537 bytes, one more than 64 KiB, but only 100 follow. A quick
            // hang-up therefore has to come from the length alone, not from having read the whole
            // payload.
            rawExchange(socketPath, header(65537) + std::string(100, 'x'));
        } else if (action == "raw-bad-utf8") {
            // C0 AF is an overlong form of "/", which UTF-8 forbids; the JSON around it is well
            // formed.
            std::string payload = "{\"method\":\"getVersion\",\"x\":\"\xC0\xAF\"}";
            rawExchange(socketPath, header(static_cast<std::uint32_t>(payload.size())) + payload);
        } else if (action == "raw-not-object") {
            // Valid JSON, but an array where a request is an object.
            std::string payload = "[\"getVersion\"]";
            rawExchange(socketPath, header(static_cast<std::uint32_t>(payload.size())) + payload);
        } else if (action == "raw-unknown-method") {
            std::string payload = "{\"method\":\"shutdown\"}";
            rawExchange(socketPath, header(static_cast<std::uint32_t>(payload.size())) + payload);
        } else if (action == "raw-nul-suffix") {
            // The NUL is appended to a std::string and so counts in size(): 23 characters of JSON
            // make a payload of 24 bytes.
            std::string payload = std::string("{\"method\":\"getVersion\"}") + '\0';
            rawExchange(socketPath, header(static_cast<std::uint32_t>(payload.size())) + payload);
        } else if (action == "raw-huge-number") {
            // 1e400 fits the JSON grammar but is beyond the range of a double, which ends near
            // 1.8e308.
            std::string payload = R"({"method":"perform","command":{"setFan":{"index":1e400,"mode":"cool"}}})";
            rawExchange(socketPath, header(static_cast<std::uint32_t>(payload.size())) + payload);
        } else if (action == "raw-silent") {
            // Nothing is sent, so the outcome shows whether the daemon drops a silent peer within
            // the wait.
            rawExchange(socketPath, "");
        } else if (action == "raw-zero-length") {
            rawExchange(socketPath, header(0));
        } else {
            // Actions before the unknown one have already run and printed their replies.
            std::cerr << "unknown action " << action << "\n";
            return 2;
        }
    }
    return 0;
}
