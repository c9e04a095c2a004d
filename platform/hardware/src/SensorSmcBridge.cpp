/*
 * Joins sensor keys and the keys of an inner transport into one SMC transport. Opening scans the
 * sensors, opens the inner transport and builds a sorted list of the keys of both. After that the
 * key count is answered from this list, sensor keys go to m_sensors and the rest to the inner
 * transport. Until an open succeeds, and again after a close, requests are refused or answered
 * with an empty name.
 */
#include "Platform/SensorSmcBridge.hpp"

#include <algorithm>
#include <set>

#include "Platform/SysfsSmcBridge.hpp"

namespace Platform {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t keyCountKey = smcType("#KEY");

// The count is big-endian: bytes 00 00 01 2C mean 300. Without a usable count the inner keys are
// missing from the list, but can still be asked for by key.
std::optional<std::uint32_t> innerKeyCount(SmcTransport& inner) {
    auto info = inner.keyInfo(keyCountKey);
    if (!info.ok() || info.value.dataSize != 4) return std::nullopt;
    auto bytes = inner.readKey(keyCountKey, 4);
    if (!bytes.ok() || bytes.value.size() < 4) return std::nullopt;
    return (static_cast<std::uint32_t>(bytes.value[0]) << 24) | (static_cast<std::uint32_t>(bytes.value[1]) << 16) |
           (static_cast<std::uint32_t>(bytes.value[2]) << 8) | static_cast<std::uint32_t>(bytes.value[3]);
}

}  // namespace

SensorSmcBridge::SensorSmcBridge(std::unique_ptr<SmcTransport> inner, fs::path sysRoot,
                                 std::function<SysfsSensorKeys::Clock::time_point()> now)
    : m_inner(std::move(inner)), m_sensors(std::move(sysRoot), std::move(now)) {}

std::unique_ptr<SensorSmcBridge> SensorSmcBridge::forSystem(const fs::path& sysRoot) {
    return std::make_unique<SensorSmcBridge>(std::make_unique<SysfsSmcBridge>(SysfsSmcBridge::Options{sysRoot, {}}),
                                             sysRoot);
}

SmcStatus SensorSmcBridge::open() {
    // Closing first lets a repeated open start from an empty list, and a failed one leaves the
    // bridge closed.
    close();
    m_openError.clear();
    // A machine without hwmon chips (most VMs and containers) still opens: it has no
    // fans or temperatures to offer, which is an answer, not a failure; its battery and
    // RAPL keys still count.
    m_sensors.scan();
    if (m_inner->open() != SmcStatus::ok) {
        m_openError = m_inner->lastOpenError();
        if (m_openError.empty()) m_openError = "the fan and battery keys could not be opened";
        return SmcStatus::notOpen;
    }

    // The set drops keys offered by both sources and fixes the order that keyAtIndex exposes.
    std::set<std::uint32_t> keys;
    if (auto count = innerKeyCount(*m_inner)) {
        // A broken count must not make us walk billions of indices.
        const std::uint32_t limit = std::min<std::uint32_t>(*count, 65536);
        for (std::uint32_t i = 0; i < limit; ++i) {
            auto key = m_inner->keyAtIndex(i);
            if (key.ok()) keys.insert(key.value);
        }
    }
    for (std::uint32_t key : m_sensors.keys()) keys.insert(key);
    // The count key counts itself. If the inner transport lists it with 9 others and the sensors
    // add 4 new keys, the reported count is 14.
    keys.insert(keyCountKey);
    m_allKeys.assign(keys.begin(), keys.end());
    m_open = true;
    return SmcStatus::ok;
}

void SensorSmcBridge::close() {
    if (m_inner) m_inner->close();
    m_allKeys.clear();
    m_open = false;
}

SmcReply<SmcKeyInfo> SensorSmcBridge::keyInfo(std::uint32_t key) {
    if (!m_open) return {SmcStatus::notOpen, {}};
    if (key == keyCountKey) return {SmcStatus::ok, {4, smcType("ui32"), smcAttributeReadable}};
    // Sensors are asked first, so they win when the inner transport has the same key.
    if (m_sensors.contains(key)) return m_sensors.keyInfo(key);
    return m_inner->keyInfo(key);
}

SmcReply<std::vector<std::uint8_t>> SensorSmcBridge::readKey(std::uint32_t key, std::uint32_t dataSize) {
    if (!m_open) return {SmcStatus::notOpen, {}};
    SmcReply<std::vector<std::uint8_t>> reply;
    if (key == keyCountKey) {
        const auto count = static_cast<std::uint32_t>(m_allKeys.size());
        reply = {SmcStatus::ok,
                 {static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
                  static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)}};
    } else if (m_sensors.contains(key)) {
        reply = m_sensors.read(key);
    } else {
        return m_inner->readKey(key, dataSize);
    }
    // Replies made here are cut or zero-padded to the requested size, up to smcMaxValueBytes.
    // Inner replies have already been returned as they came.
    if (reply.ok()) reply.value.resize(std::min<std::size_t>(dataSize, smcMaxValueBytes), 0);
    return reply;
}

SmcStatus SensorSmcBridge::writeKey(std::uint32_t key, std::uint32_t dataSize, std::span<const std::uint8_t> value) {
    if (!m_open) return SmcStatus::notOpen;
    // These keys are answered here on reading, so a write is refused instead of reaching an inner
    // key of the same code.
    if (key == keyCountKey || m_sensors.contains(key)) return SmcStatus::writeFailed;
    return m_inner->writeKey(key, dataSize, value);
}

std::string SensorSmcBridge::keyName(std::uint32_t key) const {
    if (!m_open) return {};
    if (m_sensors.contains(key)) return m_sensors.name(key);
    return m_inner->keyName(key);
}

SmcReply<std::uint32_t> SensorSmcBridge::keyAtIndex(std::uint32_t index) {
    if (!m_open) return {SmcStatus::notOpen, 0};
    if (index >= m_allKeys.size()) return {SmcStatus::badArgument, 0};
    return {SmcStatus::ok, m_allKeys[index]};
}

}  // namespace Platform
