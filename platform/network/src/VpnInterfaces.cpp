/*
 * Tells from sysfs and procfs whether a VPN is in use. readVpnActive goes through the network
 * interfaces, keeps those that are up and are tunnels, and answers true at the first that also has
 * an address or a default route; a tunnel with neither does not count. The addresses come from the
 * caller, in the form readInterfacesWithAddress returns, while the routes are read here. An
 * interface folder that cannot be opened gives nullopt, not false.
 */
#include "Platform/VpnInterfaces.hpp"

#include <ifaddrs.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

#include "Platform/AtomicFile.hpp"

namespace Platform {
namespace {

constexpr unsigned long kInterfaceUp = 0x1;  // IFF_UP
constexpr unsigned long kTunMode = 0x0001;   // IFF_TUN in tun_flags
constexpr unsigned long kTapMode = 0x0002;   // IFF_TAP in tun_flags
constexpr long kPppLinkType = 512;           // ARPHRD_PPP

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string word;
    while (in >> word) {
        out.push_back(word);
    }
    return out;
}

std::optional<std::string> trimmedAttribute(const std::filesystem::path& file) {
    auto text = readFile(file);
    if (!text) {
        return std::nullopt;
    }
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) {
        text->pop_back();
    }
    return text;
}

// Base 16 accepts an optional 0x, so "0x1003" gives 4099. A missing file, empty text and text
// without a leading hex number all give nullopt, which callers can tell from a real 0.
std::optional<unsigned long> hexAttribute(const std::filesystem::path& file) {
    const auto text = trimmedAttribute(file);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text->c_str(), &end, 16);
    if (end == text->c_str()) {
        return std::nullopt;
    }
    return value;
}

// Tries the most specific evidence first. A readable tun_flags settles the matter alone: 0x1001 &
// 3 is 1, a tun device, while 0x1002 & 3 is 2, a tap device, which is rejected without looking
// further.
bool isTunnelLink(const std::filesystem::path& folder) {
    if (const auto tunFlags = hexAttribute(folder / "tun_flags")) {
        return (*tunFlags & (kTunMode | kTapMode)) == kTunMode;
    }
    if (const auto uevent = readFile(folder / "uevent")) {
        std::istringstream in(*uevent);
        std::string line;
        while (std::getline(in, line)) {
            if (line == "DEVTYPE=wireguard" || line == "DEVTYPE=ppp") {
                return true;
            }
        }
    }
    const auto type = trimmedAttribute(folder / "type");
    // Text that is no number becomes 0 here, which does not match the PPP type.
    return type && std::atol(type->c_str()) == kPppLinkType;
}

}  // namespace

std::set<std::string> parseDefaultRouteInterfaces(std::string_view ipv4RouteText,
                                                  std::string_view ipv6RouteText) {
    std::set<std::string> names;
    {
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ... (hex, first line is a header)
        std::istringstream in{std::string(ipv4RouteText)};
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            const auto f = words(line);
            if (f.size() >= 8 && f[1] == "00000000" && f[7] == "00000000" &&
                (std::strtoul(f[3].c_str(), nullptr, 16) & 0x1) != 0) {
                names.insert(f[0]);
            }
        }
    }
    {
        // dest prefixlen src srcprefixlen nexthop metric refcnt use flags iface
        std::istringstream in{std::string(ipv6RouteText)};
        std::string line;
        while (std::getline(in, line)) {
            const auto f = words(line);
            // The prefix length is hex text, so ::/1 shows "01" and is left out. Entries on lo are
            // skipped because the kernel lists its own unreachable default routes there.
            if (f.size() >= 10 && f[0] == std::string(32, '0') && f[1] == "00" && f[9] != "lo" &&
                (std::strtoul(f[8].c_str(), nullptr, 16) & 0x1) != 0) {
                names.insert(f[9]);
            }
        }
    }
    return names;
}

std::set<std::string> readInterfacesWithAddress() {
    std::set<std::string> names;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return names;
    }
    for (auto* item = list; item != nullptr; item = item->ifa_next) {
        // The list has one entry per address, and the set merges the repeats. Link-layer entries
        // and interfaces without an address are passed over, so a hardware address alone does not
        // count.
        if (item->ifa_name != nullptr && item->ifa_addr != nullptr &&
            (item->ifa_addr->sa_family == AF_INET || item->ifa_addr->sa_family == AF_INET6)) {
            names.insert(item->ifa_name);
        }
    }
    freeifaddrs(list);
    return names;
}

std::optional<bool> readVpnActive(const std::set<std::string>& withAddress, const SystemRoots& roots) {
    std::error_code ec;
    std::filesystem::directory_iterator it(roots.sys / "class" / "net", ec);
    if (ec) {
        return std::nullopt;
    }
    const auto defaultRoutes =
        parseDefaultRouteInterfaces(readFile(roots.proc / "net" / "route").value_or(""),
                                    readFile(roots.proc / "net" / "ipv6_route").value_or(""));
    for (const auto& item : it) {
        const auto folder = item.path();
        const auto name = folder.filename().string();
        const auto flags = hexAttribute(folder / "flags");
        // An interface can vanish while the folder is being listed, so unreadable flags skip it
        // rather than end the search.
        if (!flags || (*flags & kInterfaceUp) == 0 || !isTunnelLink(folder)) {
            continue;
        }
        if (withAddress.count(name) != 0 || defaultRoutes.count(name) != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace Platform
