#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "BaseKit/Sentence.hpp"
#include "Platform/HelperWire.hpp"

namespace Platform {

/// The application's end of the daemon socket (see HelperWire for the format).
/// Blocking: call it from a worker thread, never the GUI thread. One request is
/// in flight at a time per client; a client is not shared between threads.
/// Any failure (cannot connect, time-out, closed by the daemon, malformed reply,
/// an error reply) closes the connection and sets lastError(); the next call
/// connects again. A kept connection that the daemon has closed meanwhile (it
/// closes idle ones) is noticed before a request goes out and replaced; a request
/// of which any byte was sent is never sent a second time.
class HelperSocketClient {
public:
    using Milliseconds = std::chrono::milliseconds;
    /// Long enough for the daemon's longest root task (300 s) to finish and reply.
    static constexpr Milliseconds performTimeout{330'000};
    static constexpr Milliseconds queryTimeout{10'000};

    explicit HelperSocketClient(std::filesystem::path socketPath = std::filesystem::path(HelperWire::defaultSocketPath));
    ~HelperSocketClient();
    HelperSocketClient(HelperSocketClient&& other) noexcept;
    HelperSocketClient& operator=(HelperSocketClient&& other) noexcept;
    HelperSocketClient(const HelperSocketClient&) = delete;
    HelperSocketClient& operator=(const HelperSocketClient&) = delete;

    /// Refuses any server whose process does not run as `uid`: right after connecting,
    /// the kernel's record of the listening process (SO_PEERCRED) is compared, and a
    /// mismatch closes the connection before anything is sent. Absent (the default):
    /// any server is accepted.
    void requirePeerUid(std::optional<uid_t> uid) { m_requiredPeerUid = uid; }

    /// Connects unless connected; false when the socket cannot be reached or its
    /// server fails the peer requirement.
    bool connect();
    void disconnect();
    bool isConnected() const { return m_fd >= 0; }

    /// Sends one request object and returns the reply object, within `timeout`.
    /// A reply carrying HelperWire::errorMember fails with its text.
    std::optional<nlohmann::json> call(const nlohmann::json& request, Milliseconds timeout = queryTimeout);

    struct Version {
        std::string version;
        int protocolVersion = 0;
        /// The SHA-256 of the daemon's program as it started; absent from older daemons.
        std::optional<std::string> executableDigest;
    };
    /// The daemon's version text, protocol version and program digest.
    std::optional<Version> getVersion();
    struct StateReply {
        /// The state as its JSON object (decode with HelperState).
        nlohmann::json state;
        /// True while the daemon's journal cannot say what it forced.
        bool journalUntrusted = false;
        /// Fans the daemon forced that are out of reach now (not in the state), which a
        /// restore-all still has to hand back.
        std::size_t fansOutOfReach = 0;
        /// Forced fans of the state that a command left neither as the state names them nor
        /// back at their own setting: out of reach, whatever mode the state gives them.
        std::vector<std::int64_t> unsettledFans;
        /// Each battery's charge limit as it reads now (none: unreadable, or absent), and
        /// whether it is present; empty when the daemon cannot tell batteries apart.
        struct Battery {
            std::string battery;
            std::optional<int> percent;
            bool present = true;
            bool operator==(const Battery&) const = default;
        };
        std::vector<Battery> batteries;
    };
    /// The daemon's current state.
    std::optional<StateReply> readState();

    /// A setting a reply names: a fan by its number, or batteries by their names.
    struct Setting {
        std::optional<std::int64_t> fan;
        std::vector<std::string> batteries;
        bool operator==(const Setting&) const = default;
    };
    /// A battery a refused cap could not put back, and the limit it reads now (none
    /// when it cannot be read).
    struct BatteryLimit {
        std::string battery;
        std::optional<int> percent;
        bool operator==(const BatteryLimit&) const = default;
    };
    /// One reason a command failed, by its code and the data that code carries; the
    /// members a code does not use stay empty.
    struct Failure {
        std::string code;
        std::optional<std::int64_t> fan;
        /// The fan's chip (its driver and device) and channel, when the reason names them.
        std::string driver;
        std::string device;
        std::optional<int> channel;
        std::vector<std::string> batteries;
        /// The controller's error case ("writeRefused", "notFound"…).
        std::string error;
        /// The fan mode ("cool"…) or charge level (80…) of a refused command.
        std::string mode;
        std::optional<int> level;
        /// The limits of the batteries present, as they read after the command.
        std::vector<BatteryLimit> limits;
        /// Why the journal could not be saved.
        BaseKit::Sentence sentence;
        /// The hardware was put back even though the journal could not be saved.
        bool restored = false;
        bool operator==(const Failure&) const = default;
    };
    struct PerformReply {
        bool success = false;
        std::string message;
        /// Settings whose remembered value the daemon lost, so a success put them to a
        /// safe default: a fan to its driver's automatic control, batteries to no limit.
        std::vector<Setting> lost;
        /// Settings another program took over since the force, left as they are.
        std::vector<Setting> takenOver;
        /// After a refused cap: batteries that stay capped.
        std::vector<BatteryLimit> staysAt;
        /// Why a refused command failed.
        std::vector<Failure> failed;
        /// Empty lists from a daemon that had nothing to say (or predates them).
    };
    /// Asks the daemon to carry out one command (its JSON object) and returns its reply.
    std::optional<PerformReply> perform(const nlohmann::json& command);

    /// Why the last call failed; empty after a success.
    const BaseKit::Sentence& lastError() const { return m_lastError; }
    /// True when the last call got a well-formed reply message from the server, an
    /// error reply or one with unexpected members included: the server is running and
    /// speaks the wire format, whatever it said.
    bool lastCallReplied() const { return m_replied; }

  private:
    bool fail(BaseKit::Sentence why);
    /// True when the kept connection has been hung up or has unread bytes, which
    /// between requests can only be the end of the stream or garbage.
    bool keptConnectionIsStale() const;

    std::filesystem::path m_path;
    int m_fd = -1;
    BaseKit::Sentence m_lastError;
    bool m_replied = false;
    std::optional<uid_t> m_requiredPeerUid;
};

}  // namespace Platform
