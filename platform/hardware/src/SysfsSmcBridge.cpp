/*
 * Offers hardware controls under a sysfs root as a table of four-character keys that can be
 * listed, read and written. open() looks for devices, takes a signature of them and fills the
 * table; until it succeeds, key calls answer notOpen. Each table entry carries its own read
 * closure and, if writable, a write closure, to which readKey and writeKey pass on after checking
 * sizes. putVerified is the careful way to change an attribute: it pins the device, writes, and
 * reads the value back before and after a pause.
 */
#include "Platform/SysfsSmcBridge.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "SysfsSmcAttributes.hpp"

namespace Platform {

namespace fs = std::filesystem;

namespace {

using SysfsSmcAttributes::readAttribute;
using SysfsSmcAttributes::writeAttribute;

constexpr std::uint32_t ui32 = smcType("ui32");

}  // namespace

SysfsSmcBridge::SysfsSmcBridge(Options options) : m_options(std::move(options)) {}

// The wait option replaces the real sleep, so a caller can control how the settling time passes.
void SysfsSmcBridge::pause(std::chrono::milliseconds step) const {
    if (m_options.wait) {
        m_options.wait(step);
    } else {
        std::this_thread::sleep_for(step);
    }
}

SmcStatus SysfsSmcBridge::putVerified(const fs::path& folder, const std::function<bool(const fs::path&)>& sameDevice,
                                      const std::string& name, const std::string& value,
                                      const std::function<bool(const std::optional<std::string>&)>& holds) const {
    // hwmonN and BATn go to whichever device registers next. The folder is held open from
    // the check to the read-back, so that every step reaches the very device checked: one
    // that goes away meanwhile fails the write instead of a newcomer taking it.
    const int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (held < 0) return SmcStatus::deviceChanged;
    // Closes the folder on each way out below, early returns included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{held};
    // This path leads to the folder opened above even if its name has since passed to another
    // device.
    const fs::path here = fs::path("/proc/self/fd") / std::to_string(held);
    // The check is given the pinned path, so it judges the same device that is then written;
    // checking by name would reopen the gap.
    if (!sameDevice(here)) return SmcStatus::deviceChanged;
    // The ordinary path is built for the two hooks only; writing and reading back go through the
    // pinned one.
    const fs::path file = folder / name;
    if (m_options.failWrite && m_options.failWrite(file, value)) return SmcStatus::writeFailed;
    if (!writeAttribute(here / name, value)) return SmcStatus::writeFailed;
    if (m_options.afterWrite) m_options.afterWrite(file, value);
    // With no test to apply, an accepted write is enough and the settling pause is skipped.
    if (!holds) return SmcStatus::ok;
    // A driver can take a write and keep something else, at once or once its controller
    // has run again (an embedded controller taking the fan back): a value holds only when
    // it still reads back after that.
    if (!holds(readAttribute(here / name))) return SmcStatus::notTaken;
    pause(m_options.settleTime);
    return holds(readAttribute(here / name)) ? SmcStatus::ok : SmcStatus::notTaken;
}

SmcStatus SysfsSmcBridge::open() {
    m_keys.clear();
    m_names.clear();
    m_openError.clear();
    std::error_code ec;
    if (!fs::is_directory(m_options.sysRoot / "class", ec)) {
        m_openError = (m_options.sysRoot / "class").string() + " is not readable";
        m_open = false;
        return SmcStatus::notOpen;
    }
    findFans();
    findBatteries();
    // hardwareChanged() compares against this text, so each successful open() starts from a new
    // reference.
    m_signature = hardwareSignature();
    loadAutomaticModes();
    addFanKeys();
    addChargeLimitKeys();
    // Must come last: the count is fixed when the key is made and covers only the keys added
    // before it, plus itself.
    addKeyCount();
    m_open = true;
    return SmcStatus::ok;
}

void SysfsSmcBridge::close() {
    m_open = false;
    m_keys.clear();
    m_names.clear();
    m_fans.clear();
    m_batteries.clear();
}

std::string SysfsSmcBridge::hardwareSignature() const {
    std::string signature;
    for (const auto& [folder, attribute] : {std::pair{"class/hwmon", "name"}, std::pair{"class/power_supply", "type"}}) {
        std::vector<std::string> entries;
        std::error_code ec;
        for (fs::directory_iterator it(m_options.sysRoot / folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code linkError;
            // The link target exposes a different device that now has the same hwmonN name. On an
            // error it is left empty, which still compares consistently.
            const fs::path target = fs::read_symlink(it->path(), linkError);
            // A battery's threshold file comes and goes with the battery on some firmware.
            const bool threshold = fs::exists(it->path() / "charge_control_end_threshold", linkError);
            entries.push_back(it->path().filename().string() + "\t" + target.string() + "\t" +
                              readAttribute(it->path() / attribute).value_or("") + (threshold ? "\tlimit" : ""));
        }
        // Directory order may vary between two walks; unsorted, the same hardware could look
        // changed.
        std::sort(entries.begin(), entries.end());
        signature += std::string(folder) + "\n";
        for (const auto& entry : entries) signature += entry + "\n";
    }
    return signature;
}

// Walks both folders again on each call, and reports no change while the bridge is closed.
bool SysfsSmcBridge::hardwareChanged() const { return m_open && hardwareSignature() != m_signature; }

std::string SysfsSmcBridge::keyName(std::uint32_t key) const {
    if (!m_open) return {};
    auto it = m_names.find(key);
    return it == m_names.end() ? std::string() : it->second;
}

void SysfsSmcBridge::addKey(std::string_view name, std::uint32_t type, std::uint32_t size, Entry entry) {
    auto code = smcCode(name);
    if (!code) return;
    // The writable flag follows from the presence of a write closure, so what keyInfo() announces
    // matches what writeKey() lets through.
    entry.info = {size, type, static_cast<std::uint8_t>(smcAttributeReadable | (entry.write ? smcAttributeWritable : 0))};
    m_keys[*code] = std::move(entry);
}

void SysfsSmcBridge::addKeyCount() {
    // The extra one is "#KEY" itself: after seven other keys the value is 8, sent highest byte
    // first as 00 00 00 08.
    const auto count = static_cast<std::uint32_t>(m_keys.size() + 1);
    addKey("#KEY", ui32, 4,
           {{},
            [count] {
                return SmcReply<std::vector<std::uint8_t>>{
                    SmcStatus::ok,
                    {static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
                     static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)}};
            },
            {}});
}

SmcReply<SmcKeyInfo> SysfsSmcBridge::keyInfo(std::uint32_t key) {
    if (!m_open) return {SmcStatus::notOpen, {}};
    auto it = m_keys.find(key);
    if (it == m_keys.end()) return {SmcStatus::keyNotFound, {}};
    return {SmcStatus::ok, it->second.info};
}

SmcReply<std::vector<std::uint8_t>> SysfsSmcBridge::readKey(std::uint32_t key, std::uint32_t dataSize) {
    if (!m_open) return {SmcStatus::notOpen, {}};
    auto it = m_keys.find(key);
    if (it == m_keys.end()) return {SmcStatus::keyNotFound, {}};
    auto reply = it->second.read();
    if (!reply.ok()) return reply;
    // The reply gets the length asked for, up to smcMaxValueBytes: a 1-byte value read as 4 gains
    // three zero bytes, while a longer one is cut at the end.
    reply.value.resize(std::min<std::size_t>(dataSize, smcMaxValueBytes), 0);
    return reply;
}

SmcStatus SysfsSmcBridge::writeKey(std::uint32_t key, std::uint32_t dataSize, std::span<const std::uint8_t> value) {
    if (!m_open) return SmcStatus::notOpen;
    auto it = m_keys.find(key);
    if (it == m_keys.end()) return SmcStatus::keyNotFound;
    if (!it->second.write) return SmcStatus::writeFailed;
    // The stated size must match the key exactly, but the bytes supplied may be fewer; the rest
    // stay zero.
    if (dataSize != it->second.info.dataSize) return SmcStatus::badArgument;
    std::vector<std::uint8_t> bytes(dataSize, 0);
    // Taking the smallest of the three lengths keeps the copy inside both the caller's span and
    // the buffer.
    std::copy_n(value.begin(), std::min({value.size(), bytes.size(), smcMaxValueBytes}), bytes.begin());
    return it->second.write(bytes);
}

SmcReply<std::uint32_t> SysfsSmcBridge::keyAtIndex(std::uint32_t index) {
    if (!m_open) return {SmcStatus::notOpen, 0};
    // Valid indexes run from 0 to one below the "#KEY" count. They follow the table's own order,
    // so they can shift after another open().
    if (index >= m_keys.size()) return {SmcStatus::badArgument, 0};
    auto it = m_keys.begin();
    std::advance(it, index);
    return {SmcStatus::ok, it->first};
}

}  // namespace Platform
