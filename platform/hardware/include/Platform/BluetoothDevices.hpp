#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace Platform {

/// Asks BlueZ on the system bus whether any Bluetooth device is connected
/// (org.bluez.Device1 "Connected"). True when one is; false when none is, or when
/// the bus has no BlueZ at all (no Bluetooth stack, nothing can be in use); absent
/// when the bus cannot be reached or BlueZ's answer cannot be read, so the caller
/// knows the state is unknown. `busAddress` is a D-Bus address; absent means the
/// system bus. Blocks for at most about `timeout`; callable from any thread.
std::optional<bool> readBluetoothDeviceConnected(const std::optional<std::string>& busAddress = std::nullopt,
                                                 std::chrono::milliseconds timeout = std::chrono::seconds(3));

}  // namespace Platform
