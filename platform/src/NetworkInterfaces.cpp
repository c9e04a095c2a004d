#include "Platform/NetworkInterfaces.hpp"

#include <linux/if_arp.h>

#include <filesystem>
#include <system_error>

#include "Platform/AtomicFile.hpp"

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
