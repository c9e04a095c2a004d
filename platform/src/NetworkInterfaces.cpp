#include "Platform/NetworkInterfaces.hpp"

#include <ifaddrs.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/if_packet.h>
#include <sys/socket.h>

#include <filesystem>
#include <system_error>

#include "Platform/AtomicFile.hpp"
#include "SysfsRead.hpp"

namespace Platform {

namespace {

bool pathExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// An interface name is a single path component; anything else must not be joined
// onto a sysfs path.
bool isSafeName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

std::optional<std::vector<LinkEntry>> listLinkEntries() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::vector<LinkEntry> entries;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        LinkEntry link;
        if (entry->ifa_name != nullptr) link.name = entry->ifa_name;
        link.flags = entry->ifa_flags;
        if (entry->ifa_data != nullptr) {
            // glibc hands AF_PACKET entries the kernel's 32-bit link statistics.
            const auto* stats = static_cast<const rtnl_link_stats*>(entry->ifa_data);
            link.hasStatistics = true;
            link.rxBytes = stats->rx_bytes;
            link.txBytes = stats->tx_bytes;
            link.rxPackets = stats->rx_packets;
            link.txPackets = stats->tx_packets;
        }
        entries.push_back(std::move(link));
    }
    ::freeifaddrs(list);
    return entries;
}

std::optional<InterfaceCounters> readInterfaceCounters(const std::string& name, const SystemRoots& roots) {
    if (!isSafeName(name)) return std::nullopt;
    const auto folder = roots.sys / "class/net" / name / "statistics";
    auto rxBytes = SysfsRead::unsignedValue(folder / "rx_bytes");
    auto txBytes = SysfsRead::unsignedValue(folder / "tx_bytes");
    auto rxPackets = SysfsRead::unsignedValue(folder / "rx_packets");
    auto txPackets = SysfsRead::unsignedValue(folder / "tx_packets");
    if (!rxBytes || !txBytes || !rxPackets || !txPackets) return std::nullopt;
    return InterfaceCounters{*rxBytes, *txBytes, *rxPackets, *txPackets};
}

bool isVirtualInterface(const std::string& name, const SystemRoots& roots) {
    if (!isSafeName(name)) return false;
    std::error_code error;
    auto target = std::filesystem::canonical(roots.sys / "class/net" / name, error);
    if (error) return false;
    // The entry is a link into the device tree: …/devices/virtual/net/<name> for
    // software devices, …/devices/pci…/net/<name> for hardware.
    const std::filesystem::path parent = target.parent_path();
    return parent.filename() == "net" && parent.parent_path().filename() == "virtual";
}

LinkKind classifyLink(const std::string& name, unsigned short hardwareType, bool isSoftwareDevice,
                      const SystemRoots& roots) {
    if (hardwareType == ARPHRD_LOOPBACK) return LinkKind::loopback;
    if (isSafeName(name)) {
        const auto folder = roots.sys / "class/net" / name;
        if (pathExists(folder / "wireless") || pathExists(folder / "phy80211")) return LinkKind::wireless;
        if (auto uevent = readFile(folder / "uevent")) {
            if (uevent->find("DEVTYPE=wwan") != std::string::npos) return LinkKind::wwan;
        }
    }
    if (hardwareType == ARPHRD_ETHER && !isSoftwareDevice && !isVirtualInterface(name, roots))
        return LinkKind::ethernet;
    return LinkKind::other;
}

}  // namespace Platform
