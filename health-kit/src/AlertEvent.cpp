#include "HealthKit/AlertEvent.hpp"

#include <random>
#include <sys/random.h>

namespace HealthKit {

EventId EventId::random() {
    EventId id;
    std::size_t filled = 0;
    while (filled < id.bytes.size()) {
        const ssize_t n = getrandom(id.bytes.data() + filled, id.bytes.size() - filled, 0);
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled < id.bytes.size()) {
        // getrandom only fails on ancient kernels or seccomp filters; the identifier
        // still has to be unique, not secret.
        std::random_device device;
        for (std::size_t i = filled; i < id.bytes.size(); ++i) id.bytes[i] = static_cast<std::uint8_t>(device());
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
