/*
 * Gives the tests a client over a simulated controller, and the byte encodings they store in it.
 * clientOver wraps the simulation in a counting transport that the client then owns, while the
 * simulation itself stays with the test and can be changed between calls. The encoders follow the
 * controller's layouts: low byte first for "flt ", high byte first for "fpe2" and "ui32".
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/SimulatedSmc.hpp"
#include "MonitorKit/SMCClient.hpp"

namespace TestSupport {

/// Passes every call to a SimulatedSmc that the test keeps changing, counting the
/// key-information and read requests.
class CountingSmc final : public Platform::SmcTransport {
public:
    // Holds a reference, not a copy, so a key the test changes is seen by the next request.
    explicit CountingSmc(Platform::SimulatedSmc& smc) : m_smc(smc) {}

    Platform::SmcStatus open() override { return m_smc.open(); }
    void close() override { m_smc.close(); }
    bool isOpen() const override { return m_smc.isOpen(); }
    Platform::SmcReply<Platform::SmcKeyInfo> keyInfo(std::uint32_t key) override {
        // Counts before forwarding, so requests that fail are counted too.
        ++infoCalls;
        return m_smc.keyInfo(key);
    }
    Platform::SmcReply<std::vector<std::uint8_t>> readKey(std::uint32_t key, std::uint32_t size) override {
        ++readCalls;
        return m_smc.readKey(key, size);
    }
    Platform::SmcStatus writeKey(std::uint32_t key, std::uint32_t size, std::span<const std::uint8_t> value) override {
        return m_smc.writeKey(key, size, value);
    }
    Platform::SmcReply<std::uint32_t> keyAtIndex(std::uint32_t index) override { return m_smc.keyAtIndex(index); }

    int infoCalls = 0;
    int readCalls = 0;

private:
    Platform::SimulatedSmc& m_smc;
};

/// A client over `smc`, which must outlive it.
inline std::unique_ptr<MonitorKit::SMCClient> clientOver(Platform::SimulatedSmc& smc, CountingSmc** counter = nullptr) {
    auto transport = std::make_unique<CountingSmc>(smc);
    // Must come before the move below, which leaves transport empty.
    if (counter) *counter = transport.get();
    return MonitorKit::SMCClient::open(std::move(transport));
}

/// The controller's bytes of a "flt " value (little-endian).
inline std::vector<std::uint8_t> floatBytes(float value) {
    std::uint32_t bits;
    static_assert(sizeof bits == sizeof value);
    // Copies the bits without breaking the aliasing rules; the shifts below then fix the byte
    // order whatever the host uses.
    __builtin_memcpy(&bits, &value, sizeof bits);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 24)};
}

/// The bytes of an "fpe2" speed.
inline std::vector<std::uint8_t> fpe2(double rpm) {
    // Two fraction bits: 1200 × 4 = 4800 = 0x12C0, stored as 12 C0. The speed must lie from 0 to
    // 16383.75 to fit 16 bits.
    auto raw = static_cast<std::uint16_t>(rpm * 4);
    return {static_cast<std::uint8_t>(raw >> 8), static_cast<std::uint8_t>(raw)};
}

// 20000 is 0x4E20 and becomes 00 00 4E 20.
inline std::vector<std::uint8_t> ui32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

}  // namespace TestSupport
