/*
 * Carries requests to the daemon over one kept Unix socket connection and turns the JSON replies
 * into typed answers. getVersion, readState and perform each build a request, pass it to call, and
 * check the reply's members. call connects when needed, sends one frame and reads until one reply
 * frame is complete. Failures go through fail, which closes the connection, so a late reply can't
 * be taken for the answer to the next request. Members a reply must have fail the call when
 * malformed, while optional ones are dropped or left at their defaults.
 */
#include "Platform/HelperSocketClient.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform/PeerCredentials.hpp"

namespace Platform {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left for one poll, never negative and at most 60000. A longer wait therefore takes
// several polls, and a 0 from poll does not by itself prove that the deadline has passed.
int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, 60'000)) : 0;
}

}  // namespace

HelperSocketClient::HelperSocketClient(std::filesystem::path socketPath) : m_path(std::move(socketPath)) {}

HelperSocketClient::~HelperSocketClient() { disconnect(); }

HelperSocketClient::HelperSocketClient(HelperSocketClient&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_fd(other.m_fd),
      m_lastError(std::move(other.m_lastError)),
      m_replied(other.m_replied),
      m_requiredPeerUid(other.m_requiredPeerUid) {
    // Leaves the source disconnected, so its destructor does not close the descriptor that now
    // belongs to this object.
    other.m_fd = -1;
}

HelperSocketClient& HelperSocketClient::operator=(HelperSocketClient&& other) noexcept {
    // On self-assignment, disconnect would close the very connection that is to be kept.
    if (this != &other) {
        disconnect();
        m_path = std::move(other.m_path);
        m_fd = other.m_fd;
        m_lastError = std::move(other.m_lastError);
        m_replied = other.m_replied;
        m_requiredPeerUid = other.m_requiredPeerUid;
        other.m_fd = -1;
    }
    return *this;
}

// Returns false so that connect can return its result directly; the methods with an optional
// result ignore it and return nullopt. The text in `why` is built before disconnect runs, so
// closing the socket cannot change the errno it describes.
bool HelperSocketClient::fail(BaseKit::Sentence why) {
    disconnect();
    m_lastError = std::move(why);
    return false;
}

bool HelperSocketClient::connect() {
    // A kept connection is taken as it is, with no new peer check; call has tested it for
    // staleness beforehand.
    if (m_fd >= 0) return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = m_path.string();
    // The terminating NUL must fit as well: with the 108 bytes Linux gives sun_path, 107
    // characters is the longest path accepted.
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return fail(BaseKit::RunTimeText::marked("socket path is empty or too long"));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // SOCK_CLOEXEC keeps the connection from leaking into programs this process starts.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail({BaseKit::RunTimeText::marked("cannot create socket: %1"), {std::strerror(errno)}});
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, because close may overwrite errno before the message is built.
        int err = errno;
        ::close(fd);
        return fail({BaseKit::RunTimeText::marked("cannot connect to %1: %2"), {path, std::strerror(err)}});
    }
    if (m_requiredPeerUid) {
        // For a connected stream socket the kernel records who called listen(); a file
        // planted at the socket path by another user is caught here, before any request.
        int err = 0;
        const auto peer = peerCredentials(fd, &err);
        if (!peer) {
            ::close(fd);
            return fail({BaseKit::RunTimeText::marked("cannot identify the process serving %1: %2"),
                         {path, std::strerror(err)}});
        }
        if (peer->uid != *m_requiredPeerUid) {
            ::close(fd);
            if (*m_requiredPeerUid == 0)
                return fail({BaseKit::RunTimeText::marked("refused %1: it is served by uid %2, not by root"),
                             {path, std::to_string(peer->uid)}});
            return fail({BaseKit::RunTimeText::marked("refused %1: it is served by uid %2, not by uid %3"),
                         {path, std::to_string(peer->uid), std::to_string(*m_requiredPeerUid)}});
        }
    }
    // Set only once the peer requirement has been met. Until then the descriptor is local, which
    // is why the failure paths above close it themselves: fail would not find it in m_fd.
    m_fd = fd;
    m_lastError = {};
    return true;
}

void HelperSocketClient::disconnect() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

// Needs an open m_fd, because poll ignores a negative descriptor and would report nothing. The
// zero timeout makes this a glance, not a wait. POLLRDHUP also catches a daemon that has shut down
// its sending side.
bool HelperSocketClient::keptConnectionIsStale() const {
    pollfd p{m_fd, POLLIN | POLLRDHUP, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // A poll error (-1) counts as stale too; the cost is just a reconnect.
    return ready != 0;
}

// Every step after the request is encoded either ends in a whole reply or closes the connection. A
// null result always comes with lastError set, and m_replied tells whether the daemon answered at
// all.
std::optional<nlohmann::json> HelperSocketClient::call(const nlohmann::json& request, Milliseconds timeout) {
    // One deadline spans sending and receiving, so time spent on a slow send is taken from the
    // wait for the reply.
    const auto deadline = Clock::now() + timeout;
    // Cleared before anything can fail, so that an early return does not report the previous
    // call's reply.
    m_replied = false;
    auto frame = HelperWire::encodeFrame(request.dump());
    if (!frame) {
        fail(BaseKit::RunTimeText::marked("request too large"));
        return std::nullopt;
    }
    // Remembers that the connection predates this request; only such a connection may be replaced
    // when the first send fails.
    bool reused = m_fd >= 0;
    if (reused && keptConnectionIsStale()) {
        disconnect();
        reused = false;
    }
    if (!connect()) return std::nullopt;

    std::size_t sent = 0;
    while (sent < frame->size()) {
        pollfd p{m_fd, POLLOUT, 0};
        int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            fail(BaseKit::RunTimeText::marked("timed out sending to the helper"));
            return std::nullopt;
        }
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error, which is handled below, instead of
        // a SIGPIPE that would by default end the application.
        ssize_t n = ::send(m_fd, frame->data() + sent, frame->size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            const int err = errno;
            // The daemon closed a kept connection just after the check above: nothing
            // of this request went out, so it may go once on a fresh connection.
            if (sent == 0 && reused && (err == EPIPE || err == ECONNRESET)) {
                disconnect();
                // Limits the replacement to one: a second EPIPE, now on a fresh connection, falls
                // through to the failure below.
                reused = false;
                if (!connect()) return std::nullopt;
                continue;
            }
            fail({BaseKit::RunTimeText::marked("connection to the helper lost: %1"), {std::strerror(err)}});
            return std::nullopt;
        }
        // send may take part of the frame, and the loop goes on from there. Once this is above
        // zero the request is not sent again, since the daemon might act on a command twice.
        sent += static_cast<std::size_t>(n);
    }

    HelperWire::FrameDecoder decoder;
    std::string payload;
    char buffer[16384];
    for (;;) {
        // The decoder is asked before each wait, as one frame may need many reads. A 40000-byte
        // payload with its 4-byte length takes at least three reads of 16384 bytes.
        auto status = decoder.next(payload);
        if (status == HelperWire::FrameDecoder::Status::frame) break;
        if (status == HelperWire::FrameDecoder::Status::malformed) {
            fail(BaseKit::RunTimeText::marked("malformed reply from the helper"));
            return std::nullopt;
        }
        pollfd p{m_fd, POLLIN, 0};
        int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        // poll may end at the 60 s cap of remainingMs with time still left. The 330 s of perform,
        // for example, run as five full waits and one of about 30 s.
        if (ready == 0 && Clock::now() < deadline) continue;
        if (ready <= 0) {
            fail(BaseKit::RunTimeText::marked("timed out waiting for the helper"));
            return std::nullopt;
        }
        ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // recv gives 0 when the daemon closes the stream, as it does for a request it declines;
        // errno has no meaning then, hence the separate text.
        if (n <= 0) {
            fail(n == 0 ? BaseKit::Sentence(BaseKit::RunTimeText::marked("the helper closed the connection"))
                        : BaseKit::Sentence{BaseKit::RunTimeText::marked("connection to the helper lost: %1"),
                                            {std::strerror(errno)}});
            return std::nullopt;
        }
        decoder.append(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    auto reply = HelperWire::parseMessage(payload);
    if (!reply) {
        fail(BaseKit::RunTimeText::marked("malformed reply from the helper"));
        return std::nullopt;
    }
    // Set before the error member is looked at, so an error reply counts as an answer. It also
    // stays true when getVersion, readState or perform later rejects the members.
    m_replied = true;
    if (auto error = reply->find(HelperWire::errorMember); error != reply->end()) {
        // An error that is not a string is shown as its JSON text, since get<std::string> would
        // throw on it.
        fail({BaseKit::RunTimeText::marked("the helper could not answer: %1"),
              {error->is_string() ? error->get<std::string>() : error->dump()}});
        return std::nullopt;
    }
    m_lastError = {};
    return reply;
}

std::optional<HelperSocketClient::Version> HelperSocketClient::getVersion() {
    auto reply = call({{"method", HelperWire::methodGetVersion}});
    if (!reply) return std::nullopt;
    auto version = reply->find("version");
    auto protocol = reply->find("protocolVersion");
    // The types are tested before get is called, which would throw on a string where a number is
    // expected and quietly cut a fraction.
    if (version == reply->end() || !version->is_string() || protocol == reply->end() || !protocol->is_number_integer()) {
        fail(BaseKit::RunTimeText::marked("malformed version reply from the helper"));
        return std::nullopt;
    }
    Version answer{version->get<std::string>(), protocol->get<int>(), std::nullopt};
    auto digest = reply->find("executableDigest");
    // A digest of another type is treated like a missing one, so the version can still be read.
    if (digest != reply->end() && digest->is_string()) answer.executableDigest = digest->get<std::string>();
    return answer;
}

std::optional<HelperSocketClient::StateReply> HelperSocketClient::readState() {
    auto reply = call({{"method", HelperWire::methodReadState}});
    if (!reply) return std::nullopt;
    auto state = reply->find("state");
    auto untrusted = reply->find("journalUntrusted");
    // The state is required, but journalUntrusted may be missing and then reads as false. If
    // present it must be a boolean: guessing could hide that the journal is unreliable.
    if (state == reply->end() || !state->is_object() || (untrusted != reply->end() && !untrusted->is_boolean())) {
        fail(BaseKit::RunTimeText::marked("malformed state reply from the helper"));
        return std::nullopt;
    }
    StateReply answer{*state, untrusted != reply->end() && untrusted->get<bool>(), 0, {}, {}};
    // The parser stores integers without a minus sign as unsigned, so -1 fails this test and the
    // count stays 0.
    if (auto away = reply->find("fansOutOfReach"); away != reply->end() && away->is_number_unsigned()) {
        answer.fansOutOfReach = away->get<std::size_t>();
    }
    // Added later; an entry that is no fan number is left out.
    if (auto unsettled = reply->find("unsettledFans"); unsettled != reply->end() && unsettled->is_array()) {
        for (const auto& fan : *unsettled) {
            // For [0, -1, "2", 3] this keeps 0 and 3.
            if (fan.is_number_integer() && fan.get<std::int64_t>() >= 0) answer.unsettledFans.push_back(fan.get<std::int64_t>());
        }
    }
    // Added later: a daemon without it tells no battery apart. An entry that is not whole is left out.
    if (auto batteries = reply->find("batteries"); batteries != reply->end() && batteries->is_array()) {
        for (const auto& entry : *batteries) {
            // entry.end() stands in for a failed lookup when the entry is no object. The test
            // below then stops at its first condition and never dereferences it.
            auto name = entry.is_object() ? entry.find("battery") : entry.end();
            auto limit = entry.is_object() ? entry.find("limit") : entry.end();
            auto present = entry.is_object() ? entry.find("present") : entry.end();
            // The limit must be there, though it may be null, meaning unreadable. So 80 gives 80
            // and null gives no percent, while 101 or a missing limit drops the whole entry.
            if (name == entry.end() || !name->is_string() || limit == entry.end() ||
                !(limit->is_null() || (limit->is_number_integer() && limit->get<int>() >= 0 && limit->get<int>() <= 100)) ||
                present == entry.end() || !present->is_boolean()) {
                continue;
            }
            answer.batteries.push_back({name->get<std::string>(),
                                        limit->is_null() ? std::nullopt : std::optional<int>(limit->get<int>()),
                                        present->get<bool>()});
        }
    }
    return answer;
}

// A refused command is still an answer: success is false, the reply is returned and the connection
// stays open. Null means that no usable reply came, so the caller cannot tell whether the command
// was carried out.
std::optional<HelperSocketClient::PerformReply> HelperSocketClient::perform(const nlohmann::json& command) {
    auto reply = call({{"method", HelperWire::methodPerform}, {"command", command}}, performTimeout);
    if (!reply) return std::nullopt;
    auto success = reply->find("success");
    auto message = reply->find("message");
    if (success == reply->end() || !success->is_boolean() || message == reply->end() || !message->is_string()) {
        fail(BaseKit::RunTimeText::marked("malformed command reply from the helper"));
        return std::nullopt;
    }
    PerformReply answer{success->get<bool>(), message->get<std::string>(), {}, {}, {}, {}};
    // The message says the same in words: an entry that does not read as one of the
    // kinds is left out rather than failing the reply.
    auto settings = [&reply](const char* member) {
        std::vector<Setting> found;
        auto list = reply->find(member);
        if (list == reply->end() || !list->is_array()) return found;
        for (const auto& entry : *list) {
            if (!entry.is_object()) continue;
            Setting setting;
            // A whole-number fan takes precedence over batteries in the same entry. For
            // [{"fan":0},{"batteries":["BAT0",5]},{"batteries":[]}] the result is fan 0 and BAT0:
            // the 5 is skipped, and the last entry names nothing and is dropped.
            if (auto fan = entry.find("fan"); fan != entry.end() && fan->is_number_integer()) {
                setting.fan = fan->get<std::int64_t>();
            } else if (auto batteries = entry.find("batteries"); batteries != entry.end() && batteries->is_array()) {
                for (const auto& battery : *batteries) {
                    if (battery.is_string()) setting.batteries.push_back(battery.get<std::string>());
                }
                if (setting.batteries.empty()) continue;
            } else {
                continue;
            }
            found.push_back(std::move(setting));
        }
        return found;
    };
    answer.lost = settings("lost");
    answer.takenOver = settings("takenOver");
    // A battery and its limit; no name when the entry is of no known form.
    auto batteryLimit = [](const nlohmann::json& entry) {
        // An empty name marks an entry to discard, and both users of this lambda filter on it.
        BatteryLimit limit;
        if (!entry.is_object()) return limit;
        auto battery = entry.find("battery");
        if (battery == entry.end() || !battery->is_string()) return limit;
        limit.battery = battery->get<std::string>();
        if (auto percent = entry.find("limit"); percent != entry.end() && percent->is_number_integer()) {
            // Read as 64 bits and range-checked before narrowing, so a huge number cannot wrap
            // into a plausible percentage. Unlike in readState, a limit outside 0 to 100 keeps the
            // battery and leaves its percent empty.
            const auto value = percent->get<std::int64_t>();
            if (value >= 0 && value <= 100) limit.percent = static_cast<int>(value);
        }
        return limit;
    };
    if (auto stays = reply->find("staysAt"); stays != reply->end() && stays->is_array()) {
        for (const auto& entry : *stays) {
            BatteryLimit limit = batteryLimit(entry);
            if (!limit.battery.empty()) answer.staysAt.push_back(std::move(limit));
        }
    }
    if (auto failed = reply->find("failed"); failed != reply->end() && failed->is_array()) {
        auto text = [](const nlohmann::json& entry, const char* member) {
            // The entry must be an object; both the failure entries and the nested sentence are
            // checked for that before they get here. A missing member and one of another type both
            // give an empty string.
            auto found = entry.find(member);
            return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
        };
        for (const auto& entry : *failed) {
            // The code is the one member a failure cannot do without; the others are optional and
            // keep their defaults when unusable.
            if (!entry.is_object() || text(entry, "code").empty()) continue;
            Failure reason;
            reason.code = text(entry, "code");
            reason.driver = text(entry, "driver");
            reason.device = text(entry, "device");
            reason.error = text(entry, "error");
            reason.mode = text(entry, "mode");
            if (auto level = entry.find("level"); level != entry.end() && level->is_number_integer()) {
                const auto value = level->get<std::int64_t>();
                if (value >= 0 && value <= 100) reason.level = static_cast<int>(value);
            }
            if (auto limits = entry.find("limits"); limits != entry.end() && limits->is_array()) {
                for (const auto& limit : *limits) reason.limits.push_back(batteryLimit(limit));
                // Removes the nameless results that batteryLimit gives for entries it could not
                // read.
                std::erase_if(reason.limits, [](const BatteryLimit& limit) { return limit.battery.empty(); });
            }
            if (auto fan = entry.find("fan"); fan != entry.end() && fan->is_number_integer())
                reason.fan = fan->get<std::int64_t>();
            if (auto channel = entry.find("channel"); channel != entry.end() && channel->is_number_integer())
                reason.channel = channel->get<int>();
            if (auto batteries = entry.find("batteries"); batteries != entry.end() && batteries->is_array()) {
                for (const auto& battery : *batteries) {
                    if (battery.is_string()) reason.batteries.push_back(battery.get<std::string>());
                }
            }
            if (auto sentence = entry.find("sentence"); sentence != entry.end() && sentence->is_object()) {
                reason.sentence.source = text(*sentence, "source");
                if (auto args = sentence->find("args"); args != sentence->end() && args->is_array()) {
                    for (const auto& part : *args) {
                        // A part that is no string becomes an empty one instead of being skipped,
                        // so later parts keep their places: ["a", 5, "b"] gives "a", "" and "b",
                        // and "b" remains the third argument.
                        reason.sentence.args.push_back(part.is_string() ? part.get<std::string>()
                                                                        : std::string());
                    }
                }
            }
            if (auto restored = entry.find("restored"); restored != entry.end() && restored->is_boolean())
                reason.restored = restored->get<bool>();
            answer.failed.push_back(std::move(reason));
        }
    }
    return answer;
}

}  // namespace Platform
