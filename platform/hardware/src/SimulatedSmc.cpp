/*
 * Plays an SMC in memory from a table of keys, each with a type, bytes and optional faults. The
 * table is loaded from JSON or built through setters, and the transport calls then answer from it
 * once it has been opened. Successful writes change the table, are logged for later inspection
 * and, if a file was attached, are saved. Calls on an object take m_mutex, while the helpers
 * ending in Locked expect their caller to hold it.
 */
#include "Platform/SimulatedSmc.hpp"

#include <algorithm>

#include "Platform/AtomicFile.hpp"

namespace Platform {

namespace {

constexpr std::uint32_t keyCountKey = smcType("#KEY");

// Writes two digits per byte, high half first, so 44 becomes "2c".
std::string toHex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0xF]);
    }
    return text;
}

// An odd length or one non-hex character rejects the whole text, while empty text is a valid empty
// value. "1f" gives 1 * 16 + 15 = 31.
std::optional<std::vector<std::uint8_t>> fromHex(std::string_view text) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]);
        int lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return bytes;
}

// Callers may pass null when they do not want the message.
void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

std::unique_ptr<SimulatedSmc> SimulatedSmc::fromFile(const std::filesystem::path& file, bool persist,
                                                     std::string* error) {
    auto text = readFile(file);
    if (!text) {
        setError(error, "cannot read " + file.string());
        return nullptr;
    }
    // With exceptions turned off, a syntax error comes back as a discarded value, which must be
    // checked before use.
    nlohmann::json table = nlohmann::json::parse(*text, nullptr, false);
    if (table.is_discarded()) {
        setError(error, file.string() + " is not JSON");
        return nullptr;
    }
    auto smc = fromJson(table, error);
    // The file is attached only after a successful load. Without `persist` later writes stay in
    // memory.
    if (smc && persist) smc->m_file = file;
    return smc;
}

std::unique_ptr<SimulatedSmc> SimulatedSmc::fromJson(const nlohmann::json& table, std::string* error) {
    if (!table.is_object() || !table.contains("keys") || !table["keys"].is_object()) {
        setError(error, "a simulated SMC table needs a \"keys\" object");
        return nullptr;
    }
    auto smc = std::make_unique<SimulatedSmc>();
    smc->m_openFails = table.value("openFails", false);
    for (const auto& [name, spec] : table["keys"].items()) {
        auto code = smcCode(name);
        if (!code || !spec.is_object() || !spec.contains("type") || !spec["type"].is_string() ||
            !spec.contains("bytes") || !spec["bytes"].is_string()) {
            setError(error, "invalid key \"" + name + "\"");
            return nullptr;
        }
        auto type = smcCode(spec["type"].get<std::string>());
        auto bytes = fromHex(spec["bytes"].get<std::string>());
        // One bad entry rejects the whole table, so a caller does not get a partly filled
        // controller.
        if (!type || !bytes) {
            setError(error, "invalid type or bytes of key \"" + name + "\"");
            return nullptr;
        }
        Key key;
        key.type = *type;
        key.size = spec.contains("size") && spec["size"].is_number_unsigned() ? spec["size"].get<std::uint32_t>()
                                                                                : static_cast<std::uint32_t>(bytes->size());
        key.bytes = std::move(*bytes);
        // The bytes are kept exactly `size` long: "0102" with size 4 is stored as 01 02 00 00, and
        // with size 1 as 01. Other methods rely on this.
        key.bytes.resize(key.size, 0);
        if (spec.contains("faults") && spec["faults"].is_array()) {
            for (const auto& fault : spec["faults"]) {
                if (fault == "info") key.infoFault = true;
                if (fault == "read") key.readFault = true;
                if (fault == "write") key.writeFault = true;
            }
        }
        // The limit is the number of writes that still succeed. Zero makes them fail, and a
        // negative value means no limit.
        if (spec.contains("writeLimit") && spec["writeLimit"].is_number_integer()) key.writeLimit = spec["writeLimit"].get<int>();
        smc->m_keys[*code] = std::move(key);
    }
    return smc;
}

nlohmann::json SimulatedSmc::toJson() const {
    std::lock_guard lock(m_mutex);
    return toJsonLocked();
}

// No size is written, since the bytes already have that length and loading derives it from them.
// The write limit saved is what remains, not the starting value.
nlohmann::json SimulatedSmc::toJsonLocked() const {
    nlohmann::json keys = nlohmann::json::object();
    for (const auto& [code, key] : m_keys) {
        nlohmann::json spec{{"type", smcName(key.type)}, {"bytes", toHex(key.bytes)}};
        nlohmann::json faults = nlohmann::json::array();
        if (key.infoFault) faults.push_back("info");
        if (key.readFault) faults.push_back("read");
        if (key.writeFault) faults.push_back("write");
        if (!faults.empty()) spec["faults"] = faults;
        if (key.writeLimit >= 0) spec["writeLimit"] = key.writeLimit;
        keys[smcName(code)] = spec;
    }
    return nlohmann::json{{"openFails", m_openFails}, {"keys", keys}};
}

// Replaces the whole entry, so faults and a write limit set earlier are gone afterwards. A size of
// 0 means the length of `bytes`, and a name or type that smcCode does not accept leaves the table
// unchanged.
void SimulatedSmc::setKey(std::string_view name, std::string_view type, std::vector<std::uint8_t> bytes,
                          std::uint32_t size) {
    auto code = smcCode(name);
    auto typeCode = smcCode(type);
    if (!code || !typeCode) return;
    std::lock_guard lock(m_mutex);
    Key key;
    key.type = *typeCode;
    key.size = size ? size : static_cast<std::uint32_t>(bytes.size());
    key.bytes = std::move(bytes);
    key.bytes.resize(key.size, 0);
    m_keys[*code] = std::move(key);
}

void SimulatedSmc::removeKey(std::string_view name) {
    auto code = smcCode(name);
    std::lock_guard lock(m_mutex);
    if (code) m_keys.erase(*code);
}

// The key must already exist: an unknown name changes nothing and creates no entry.
void SimulatedSmc::setFault(std::string_view name, Fault fault, bool on) {
    auto code = smcCode(name);
    std::lock_guard lock(m_mutex);
    if (!code) return;
    auto it = m_keys.find(*code);
    if (it == m_keys.end()) return;
    switch (fault) {
    case Fault::info: it->second.infoFault = on; break;
    case Fault::read: it->second.readFault = on; break;
    case Fault::write: it->second.writeFault = on; break;
    }
}

// A limit of 2 lets the next two valid writes through and fails the third. A negative number lifts
// the limit.
void SimulatedSmc::setWriteLimit(std::string_view name, int writes) {
    auto code = smcCode(name);
    std::lock_guard lock(m_mutex);
    if (!code) return;
    auto it = m_keys.find(*code);
    if (it != m_keys.end()) it->second.writeLimit = writes;
}

// Takes effect at the next open; a controller that is already open stays open.
void SimulatedSmc::setOpenFails(bool fails) {
    std::lock_guard lock(m_mutex);
    m_openFails = fails;
}

// Looks straight into the table, so it works while the controller is closed and ignores faults.
std::optional<std::vector<std::uint8_t>> SimulatedSmc::bytes(std::string_view name) const {
    auto code = smcCode(name);
    std::lock_guard lock(m_mutex);
    if (!code) return std::nullopt;
    auto it = m_keys.find(*code);
    if (it == m_keys.end()) return std::nullopt;
    return it->second.bytes;
}

// Returns a copy, so the caller can go through it while other threads keep writing.
std::vector<SimulatedSmc::Write> SimulatedSmc::writes() const {
    std::lock_guard lock(m_mutex);
    return m_writes;
}

void SimulatedSmc::clearWrites() {
    std::lock_guard lock(m_mutex);
    m_writes.clear();
}

SmcStatus SimulatedSmc::open() {
    std::lock_guard lock(m_mutex);
    if (m_openFails) return SmcStatus::notOpen;
    m_open = true;
    return SmcStatus::ok;
}

void SimulatedSmc::close() {
    std::lock_guard lock(m_mutex);
    m_open = false;
}

bool SimulatedSmc::isOpen() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

// Reflects the current setting rather than the outcome of the last attempt to open.
std::string SimulatedSmc::lastOpenError() const {
    std::lock_guard lock(m_mutex);
    return m_openFails ? "the simulated controller is set to fail opening" : "";
}

// Adds a count key when the table has none. It counts itself, so three stored keys report 4. A
// count key in the table is kept as it stands, which lets a simulation report a count of its own
// choosing. The copy is rebuilt on each call and so follows added and removed keys.
std::map<std::uint32_t, SimulatedSmc::Key> SimulatedSmc::tableWithCountLocked() const {
    std::map<std::uint32_t, Key> table = m_keys;
    if (!table.count(keyCountKey)) {
        auto count = static_cast<std::uint32_t>(table.size() + 1);
        table[keyCountKey] = Key{smcType("ui32"), 4,
                                 {static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
                                  static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)}};
    }
    return table;
}

SmcReply<SmcKeyInfo> SimulatedSmc::keyInfo(std::uint32_t key) {
    std::lock_guard lock(m_mutex);
    if (!m_open) return {SmcStatus::notOpen, {}};
    auto table = tableWithCountLocked();
    auto it = table.find(key);
    // An info fault makes the key look absent here and in reads and writes, although keyAtIndex
    // still lists it.
    if (it == table.end() || it->second.infoFault) return {SmcStatus::keyNotFound, {}};
    std::uint8_t attributes = smcAttributeReadable;
    // Keys with a write fault are still announced as writable, so the failure shows up at the
    // write itself.
    if (key != keyCountKey) attributes |= smcAttributeWritable;
    return {SmcStatus::ok, {it->second.size, it->second.type, attributes}};
}

SmcReply<std::vector<std::uint8_t>> SimulatedSmc::readKey(std::uint32_t key, std::uint32_t dataSize) {
    std::lock_guard lock(m_mutex);
    if (!m_open) return {SmcStatus::notOpen, {}};
    auto table = tableWithCountLocked();
    auto it = table.find(key);
    if (it == table.end() || it->second.infoFault) return {SmcStatus::keyNotFound, {}};
    if (it->second.readFault) return {SmcStatus::readFailed, {}};
    // The reply length follows the request, not the key: reading a 2-byte key with dataSize 4
    // gives its two bytes and two zeros.
    std::vector<std::uint8_t> value(std::min<std::size_t>(dataSize, smcMaxValueBytes), 0);
    std::copy_n(it->second.bytes.begin(), std::min(value.size(), it->second.bytes.size()), value.begin());
    return {SmcStatus::ok, std::move(value)};
}

SmcStatus SimulatedSmc::writeKey(std::uint32_t key, std::uint32_t dataSize, std::span<const std::uint8_t> value) {
    std::lock_guard lock(m_mutex);
    if (!m_open) return SmcStatus::notOpen;
    // The search uses the stored keys, not the table with the added count, so writing a count key
    // that is not stored ends in keyNotFound.
    auto it = m_keys.find(key);
    if (it == m_keys.end() || it->second.infoFault) return SmcStatus::keyNotFound;
    if (it->second.writeFault || it->second.writeLimit == 0) return SmcStatus::writeFailed;
    if (dataSize != it->second.size) return SmcStatus::badArgument;
    // The limit is reduced after the size check, so a write refused for its size does not use one
    // up.
    if (it->second.writeLimit > 0) --it->second.writeLimit;
    std::vector<std::uint8_t> stored(dataSize, 0);
    // A value shorter than the key is padded with zeros and a longer one is cut.
    std::copy_n(value.begin(), std::min({value.size(), stored.size(), smcMaxValueBytes}), stored.begin());
    // This copy must come before the move into the log below, which leaves `stored` without its
    // contents.
    it->second.bytes = stored;
    m_writes.push_back({smcName(key), std::move(stored)});
    persistLocked();
    return SmcStatus::ok;
}

SmcReply<std::uint32_t> SimulatedSmc::keyAtIndex(std::uint32_t index) {
    std::lock_guard lock(m_mutex);
    if (!m_open) return {SmcStatus::notOpen, 0};
    auto table = tableWithCountLocked();
    if (index >= table.size()) return {SmcStatus::badArgument, 0};
    // The map is ordered by key code, so adding or removing a key can shift the indices of those
    // after it.
    auto it = table.begin();
    std::advance(it, index);
    return {SmcStatus::ok, it->first};
}

// Runs inside writeKey with the mutex held, which is why it uses toJsonLocked: toJson would lock
// the mutex a second time. Changes made through the setters do not save by themselves and reach
// the file with the next successful write.
void SimulatedSmc::persistLocked() {
    if (!m_file) return;
    // A failed save only loses the simulation's memory of the write; the caller saw it succeed.
    (void)writeFileAtomically(*m_file, toJsonLocked().dump(2), 0644);
}

}  // namespace Platform
