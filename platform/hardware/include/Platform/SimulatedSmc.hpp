#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SmcTransport.hpp"

namespace Platform {

/// A controller made of a key table, with faults that can be injected per key.
/// Used by tests and by the daemon's `--smc sim:FILE`. The file form is
///   {"openFails": false,
///    "keys": {"F0Mn": {"type": "fpe2", "bytes": "12c0"},
///             "F0Tg": {"type": "fpe2", "bytes": "0000", "faults": ["write"]},
///             "NAME": {"type": "ch8*", "size": 40, "bytes": "..."}}}
/// where "bytes" is hex, "size" defaults to the byte count, and "faults" lists
/// any of "info" (key info fails), "read" and "write"; "writeLimit": n makes
/// the key refuse writes after n more have succeeded. "#KEY" is answered from
/// the table unless the table holds it. Thread-safe.
class SimulatedSmc final : public SmcTransport {
public:
    enum class Fault { info, read, write };

    struct Key {
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        std::vector<std::uint8_t> bytes;  ///< exactly `size` bytes
        bool infoFault = false;
        bool readFault = false;
        bool writeFault = false;
        /// Writes accepted before the key starts refusing them; negative: no limit.
        int writeLimit = -1;
    };

    /// One successful write, as the controller received it.
    struct Write {
        std::string key;
        std::vector<std::uint8_t> bytes;
        bool operator==(const Write&) const = default;
    };

    SimulatedSmc() = default;

    /// Loads a table file. With `persist`, every successful write saves the whole
    /// table back to the file (atomically), so that it outlives the process.
    /// No value and `error` set when the file cannot be read or is not a table.
    static std::unique_ptr<SimulatedSmc> fromFile(const std::filesystem::path& file, bool persist,
                                                  std::string* error = nullptr);
    /// Reads a table from its JSON form.
    static std::unique_ptr<SimulatedSmc> fromJson(const nlohmann::json& table, std::string* error = nullptr);

    /// Adds or replaces a key; `size` 0 means the byte count.
    void setKey(std::string_view name, std::string_view type, std::vector<std::uint8_t> bytes, std::uint32_t size = 0);
    void removeKey(std::string_view name);
    void setFault(std::string_view name, Fault fault, bool on = true);
    /// Lets the key accept `writes` more writes, then refuse every later one.
    void setWriteLimit(std::string_view name, int writes);
    void setOpenFails(bool fails);

    /// The stored value of a key; no value for an unknown key.
    std::optional<std::vector<std::uint8_t>> bytes(std::string_view name) const;
    /// Every successful write since construction (or clearWrites), oldest first.
    std::vector<Write> writes() const;
    void clearWrites();
    nlohmann::json toJson() const;

    SmcStatus open() override;
    void close() override;
    bool isOpen() const override;
    SmcReply<SmcKeyInfo> keyInfo(std::uint32_t key) override;
    SmcReply<std::vector<std::uint8_t>> readKey(std::uint32_t key, std::uint32_t dataSize) override;
    SmcStatus writeKey(std::uint32_t key, std::uint32_t dataSize, std::span<const std::uint8_t> value) override;
    SmcReply<std::uint32_t> keyAtIndex(std::uint32_t index) override;
    std::string lastOpenError() const override;

private:
    std::map<std::uint32_t, Key> tableWithCountLocked() const;
    nlohmann::json toJsonLocked() const;
    void persistLocked();

    mutable std::mutex m_mutex;
    std::map<std::uint32_t, Key> m_keys;
    std::vector<Write> m_writes;
    bool m_open = false;
    bool m_openFails = false;
    std::optional<std::filesystem::path> m_file;
};

}  // namespace Platform
