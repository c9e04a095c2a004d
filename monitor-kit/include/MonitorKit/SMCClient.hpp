#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SmcTransport.hpp"
#include "MonitorKit/SMCParamBlock.hpp"

namespace MonitorKit {

/// The read-only connection of the monitor engine to the system management
/// controller: raw key reads through SMCParamBlock records, a cache of key
/// information, the key list and the temperature keys found by the sensor rules.
///
/// Thread-safe: every public call takes the client's lock for its whole duration,
/// so one read, or the whole temperature-key discovery, never interleaves with
/// another caller's. Nothing throws or logs; a failed read is absent and the next
/// read asks the controller again.
class SMCClient {
public:
    /// Size and type of one key, as key information reports them.
    struct Info {
        std::uint32_t size = 0;  ///< 1 to 32
        std::uint32_t type = 0;  ///< four-character code
        bool operator==(const Info&) const = default;
    };

    /// The one client of the process over this machine's controller bridge, opened
    /// on first use; nullptr when it could not be opened (not retried).
    static SMCClient* shared();
    /// Why the shared client could not be opened; empty when it is open.
    static std::string sharedOpenError();

    /// Opens a client over `transport`; nullptr (and `error` set) when it does not open.
    static std::unique_ptr<SMCClient> open(std::unique_ptr<Platform::SmcTransport> transport,
                                           std::string* error = nullptr);
    ~SMCClient();
    SMCClient(const SMCClient&) = delete;
    SMCClient& operator=(const SMCClient&) = delete;

    /// One exchange of records (the command byte decides what happens); absent when
    /// the exchange itself failed. A refused request comes back with a non-zero result.
    std::optional<SMCParamBlock> call(const SMCParamBlock& input);
    /// Key information, cached once accepted (result 0, size 1 to 32); failures are
    /// not remembered.
    std::optional<Info> keyInfo(std::uint32_t key);
    /// The first `info.size` value bytes; absent when the read fails.
    std::optional<std::vector<std::uint8_t>> readBytes(std::uint32_t key, Info info);
    /// The key's value decoded by its type (SMCDecode); absent when the key is not
    /// four bytes long, unknown, unreadable or of a type that does not decode.
    std::optional<double> read(std::string_view key);
    /// Every key in index order. "#KEY" unreadable, 0 or above 20000 gives an empty
    /// list; a non-empty list is kept for the life of the client, an empty one is
    /// asked for again next time.
    std::vector<std::uint32_t> allKeys();
    /// The transport's display name of the sensor behind a key (plain text, one
    /// line); empty when it has none or the key is not four bytes. Kept per key
    /// after the first call: a transport's names hold while it stays open.
    std::string name(std::string_view key);
    /// The hardware behind fan `index` as the transport opened it; absent where the
    /// transport's fan numbers are stable or there is no such fan.
    std::optional<Platform::SmcFanIdentity> fanIdentity(int index);
    /// The temperature keys (SMCSensorRules), discovered once and kept; while a
    /// discovery finds nothing, the next call discovers again, so sensors that
    /// appear late (a driver loaded after start) are still picked up.
    std::vector<std::string> temperatureKeys();

private:
    explicit SMCClient(std::unique_ptr<Platform::SmcTransport> transport);

    std::optional<SMCParamBlock> callLocked(const SMCParamBlock& input);
    std::optional<Info> keyInfoLocked(std::uint32_t key);
    std::optional<std::vector<std::uint8_t>> readBytesLocked(std::uint32_t key, Info info);
    std::optional<double> readLocked(std::string_view key);
    std::vector<std::uint32_t> allKeysLocked();

    std::unique_ptr<Platform::SmcTransport> m_transport;
    std::mutex m_lock;
    std::map<std::uint32_t, Info> m_infoCache;
    std::map<std::uint32_t, std::string> m_nameCache;
    std::optional<std::vector<std::uint32_t>> m_keyTable;
    std::optional<std::vector<std::string>> m_temperatureTable;
};

}  // namespace MonitorKit
