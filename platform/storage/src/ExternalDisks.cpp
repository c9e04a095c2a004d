/*
 * Tells whether an external disk is mounted by going through the mount table and stopping at the
 * first match. A mount matches by its place in the tree or, failing that, by what sysfs says of
 * its source device. A mount table that cannot be read gives nullopt rather than false.
 */
#include "Platform/ExternalDisks.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "BaseKit/PathContainment.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Mounts.hpp"

namespace Platform {
namespace {

std::string firstLine(const std::filesystem::path& file) {
    auto text = readFile(file);
    if (!text) {
        return {};
    }
    const auto end = text->find('\n');
    return end == std::string::npos ? *text : text->substr(0, end);
}

// A block device is external when its disk says it is removable or when its device
// path in sysfs runs through a USB controller (USB disks usually report removable=0).
bool isExternalBlockDevice(const SystemRoots& roots, const std::string& source) {
    if (source.rfind("/dev/", 0) != 0) {
        return false;
    }
    const auto name = std::filesystem::path(source).filename();
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    std::error_code ec;
    // Resolving the class link gives the device's real directory, whose path names the controllers
    // it hangs from.
    const auto device = std::filesystem::canonical(roots.sys / "class" / "block" / name, ec);
    if (ec) {
        return false;
    }
    auto disk = device;
    // A partition's directory lies inside its disk's, and the removable mark belongs to the disk:
    // for sda1 the parent is sda.
    if (std::filesystem::exists(device / "partition", ec)) {
        disk = device.parent_path();
    }
    if (firstLine(disk / "removable") == "1") {
        return true;
    }
    const auto sysBase = std::filesystem::canonical(roots.sys, ec);
    // Taken relative to the sysfs root, so that a "/usb" in the root's own path cannot match.
    const std::string inside = ec ? device.string() : "/" + device.lexically_relative(sysBase).string();
    return inside.find("/usb") != std::string::npos;
}

}  // namespace

std::optional<bool> readExternalDiskMounted(const SystemRoots& roots) {
    const auto mounts = readMounts(roots);
    if (!mounts) {
        return std::nullopt;
    }
    for (const auto& mount : *mounts) {
        if (mount.mountPoint == "/") {
            continue;
        }
        if (BaseKit::isInside(mount.mountPoint, "/media") ||
            BaseKit::isInside(mount.mountPoint, "/run/media") || isExternalBlockDevice(roots, mount.source)) {
            return true;
        }
    }
    return false;
}

}  // namespace Platform
