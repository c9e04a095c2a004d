#include "Platform/NetworkInterfaces.hpp"

// net/if.h first: linux/if.h then leaves out what glibc defined.
// clang-format off
#include <net/if.h>
#include <linux/if_arp.h>
// clang-format on
#include <unistd.h>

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
    // The entry is a link into the device tree: …/devices/virtual/net/<name> for
    // software devices, …/devices/pci…/net/<name> for hardware. The link's own text
    // says which, in one readlink; resolving it whole (canonical) costs one per
    // component of the device path, and the system monitor asks every second.
    const std::filesystem::path entry = roots.sys / "class/net" / name;
    char text[4096];
    const ssize_t length = ::readlink(entry.c_str(), text, sizeof text);
    std::filesystem::path target;
    if (length > 0 && static_cast<std::size_t>(length) < sizeof text) {
        target = std::filesystem::path(std::string(text, static_cast<std::size_t>(length))).lexically_normal();
    } else {
        std::error_code error;
        target = std::filesystem::canonical(entry, error);
        if (error) return false;
    }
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

std::vector<std::string> networkInterfaceNames(const SystemRoots& roots) {
    std::vector<std::string> names;
    if (roots.sys == std::filesystem::path("/sys")) {
        // sysfs shows the namespace it was mounted in, not necessarily this process's.
        if (struct if_nameindex* list = ::if_nameindex()) {
            for (const struct if_nameindex* entry = list; entry->if_index != 0; ++entry)
                names.emplace_back(entry->if_name);
            ::if_freenameindex(list);
        }
        return names;
    }
    std::error_code ec;
    for (std::filesystem::directory_iterator it(roots.sys / "class/net", ec), end; !ec && it != end;
         it.increment(ec))
        names.push_back(it->path().filename().string());
    return names;
}

}  // namespace Platform
