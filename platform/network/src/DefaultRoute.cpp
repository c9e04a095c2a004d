/*
 * Finds the interface that carries the default route by reading the kernel's route tables as text
 * under a given proc root. Each table is scanned once, keeping the usable catch-all route with the
 * lowest metric. IPv4 is asked first, and IPv6 counts only when IPv4 yields nothing. An unreadable
 * table and one without a default route both come back as an empty optional.
 */
#include "Platform/DefaultRoute.hpp"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace Platform {

namespace {

std::optional<std::string> ipv4DefaultInterface(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);  // header
    std::optional<std::string> best;
    unsigned long bestMetric = std::numeric_limits<unsigned long>::max();
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refCnt, use, metric, mask;
        if (!(fields >> iface >> destination >> gateway >> flags >> refCnt >> use >> metric >> mask)) continue;
        unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
        if (destination != "00000000" || mask != "00000000" || (flagBits & 0x1) == 0) continue;  // RTF_UP
        unsigned long m = std::strtoul(metric.c_str(), nullptr, 10);
        // Only a strictly lower metric replaces the best, so 600, 100, 100 picks the second line
        // and a tie keeps the first listed.
        if (!best || m < bestMetric) {
            best = iface;
            bestMetric = m;
        }
    }
    return best;
}

std::optional<std::string> ipv6DefaultInterface(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string line;
    std::optional<std::string> best;
    unsigned long bestMetric = std::numeric_limits<unsigned long>::max();
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string destination, prefixLength, source, sourceLength, nextHop, metric, refCnt, use, flags, iface;
        if (!(fields >> destination >> prefixLength >> source >> sourceLength >> nextHop >> metric >> refCnt >> use >>
              flags >> iface)) {
            continue;
        }
        unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
        // The prefix length rules out ::/1, whose destination is also all zeros but whose length
        // reads 01.
        if (destination != std::string(32, '0') || prefixLength != "00" || (flagBits & 0x1) == 0 || iface == "lo") {
            continue;
        }
        // The kernel lists unreachable catch-all routes with the reject flag.
        if (flagBits & 0x200) continue;
        // Unlike the decimal metric of the IPv4 table, this one is hexadecimal: 00000400 means
        // 1024.
        unsigned long m = std::strtoul(metric.c_str(), nullptr, 16);
        if (!best || m < bestMetric) {
            best = iface;
            bestMetric = m;
        }
    }
    return best;
}

}  // namespace

std::optional<std::string> readDefaultRouteInterface(const std::filesystem::path& procRoot) {
    auto iface = ipv4DefaultInterface(procRoot / "net/route");
    if (!iface) iface = ipv6DefaultInterface(procRoot / "net/ipv6_route");
    return iface;
}

}  // namespace Platform
