#include "HealthKit/AlertEvent.hpp"

#include <random>

#include "Platform/SecureRandom.hpp"

namespace HealthKit {

EventId EventId::random() {
    EventId id;
    if (!Platform::fillSecureRandom(id.bytes.data(), id.bytes.size())) {
        // Refused only on ancient kernels or under seccomp filters; the identifier still
        // has to be unique, not secret.
        std::random_device device;
        for (auto& byte : id.bytes) byte = static_cast<std::uint8_t>(device());
    }
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

std::string EventId::text() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

}  // namespace HealthKit
