#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Platform/SmcTransport.hpp"
#include "Platform/SysfsSensorKeys.hpp"

namespace Platform {

/// The controller as the monitor engine reads it: the keys of another transport
/// (on a real machine the SysfsSmcBridge with its fan and charge-limit keys) plus
/// the temperature and power keys of SysfsSensorKeys. "#KEY" and keyAtIndex cover
/// both sets in ascending code order; a key both define is answered by the sensor
/// table. Sensor keys are read-only.
///
/// open() fails, like a machine without the controller service, when the inner
/// transport fails to open (lastOpenError says why); sysfs without any hwmon chip
/// opens with no fan or temperature keys. Not thread-safe: one owner, or the owner's
/// lock.
class SensorSmcBridge final : public SmcTransport {
public:
    SensorSmcBridge(std::unique_ptr<SmcTransport> inner, std::filesystem::path sysRoot = "/sys",
                    std::function<SysfsSensorKeys::Clock::time_point()> now = SysfsSensorKeys::Clock::now);

    /// The bridge of this machine: SysfsSmcBridge over `sysRoot` inside.
    static std::unique_ptr<SensorSmcBridge> forSystem(const std::filesystem::path& sysRoot = "/sys");

    SmcStatus open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    SmcReply<SmcKeyInfo> keyInfo(std::uint32_t key) override;
    SmcReply<std::vector<std::uint8_t>> readKey(std::uint32_t key, std::uint32_t dataSize) override;
    SmcStatus writeKey(std::uint32_t key, std::uint32_t dataSize, std::span<const std::uint8_t> value) override;
    SmcReply<std::uint32_t> keyAtIndex(std::uint32_t index) override;
    std::string lastOpenError() const override { return m_openError; }
    /// The sensor table's name for its temperature keys, else the inner transport's.
    std::string keyName(std::uint32_t key) const override;

    /// Where a sensor key's value comes from (sysfs files); empty for other keys.
    std::string sensorSource(std::uint32_t key) const { return m_sensors.source(key); }

private:
    std::unique_ptr<SmcTransport> m_inner;
    SysfsSensorKeys m_sensors;
    std::vector<std::uint32_t> m_allKeys;  ///< ascending, "#KEY" included
    bool m_open = false;
    std::string m_openError;
};

}  // namespace Platform
