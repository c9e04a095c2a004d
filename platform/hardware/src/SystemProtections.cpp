/*
 * Reports from sysfs and the mount table which protections are in force: lockdown, Secure Boot, an
 * encrypted root, AppArmor and SELinux, and whether a block device is listed. The readers join
 * their sysfs paths onto a SystemRoots, while the two parse functions work on the passed text or
 * bytes alone. An unreadable or unexpected switch value becomes an empty optional, which keeps
 * "off" apart from "cannot tell". Root encryption takes the longest path: mount entry, device
 * number, sysfs name, then down the dm layers.
 */
#include "Platform/SystemProtections.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "Platform/AtomicFile.hpp"
#include "Platform/Mounts.hpp"
#include "SysfsRead.hpp"

namespace Platform {

namespace fs = std::filesystem;

namespace {

std::optional<bool> flag(const std::optional<std::string>& text, std::string_view on, std::string_view off) {
    if (!text) return std::nullopt;
    const std::string_view value = SysfsRead::trim(*text);
    if (value == on) return true;
    if (value == off) return false;
    return std::nullopt;
}

// Presence and value are reported apart, so a file that exists but cannot be read gives true with
// an empty value.
KernelSwitch kernelSwitch(const fs::path& path, std::string_view on, std::string_view off) {
    std::error_code ec;
    return {fs::exists(path, ec), flag(readFile(path), on, off)};
}

// Follows a block device down through its dm "slaves" looking for a dm-crypt layer.
bool encryptedBelow(const SystemRoots& roots, const std::string& name, int depth) {
    if (depth > 8) return false;
    const fs::path dir = roots.sys / "class/block" / name;
    // cryptsetup starts the dm UUID with CRYPT-, so the mapping's own name does not matter.
    if (const auto uuid = readFile(dir / "dm/uuid"); uuid && uuid->starts_with("CRYPT-")) return true;
    std::error_code ec;
    // One encrypted layer is enough: a logical volume dm-1 over a crypt mapping dm-0 fails the
    // UUID test at depth 0 and matches at depth 1. A device without a slaves folder gives an empty
    // loop.
    for (const auto& slave : fs::directory_iterator(dir / "slaves", ec)) {
        if (encryptedBelow(roots, slave.path().filename().string(), depth + 1)) return true;
    }
    return false;
}

}  // namespace

std::optional<bool> parseKernelLockdown(std::string_view text) {
    const auto open = text.find('[');
    const auto close = text.find(']', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
    // The active mode is the bracketed one: in "none [integrity] confidentiality" open is 5 and
    // close 15, so the 9 characters from 6 are taken.
    const std::string_view mode = text.substr(open + 1, close - open - 1);
    if (mode == "none") return false;
    if (mode == "integrity" || mode == "confidentiality") return true;
    return std::nullopt;
}

std::optional<bool> parseSecureBootVariable(std::span<const std::uint8_t> variable) {
    // efivarfs puts four attribute bytes before the data, so the value is byte 4.
    if (variable.size() < 5) return std::nullopt;
    if (variable[4] == 1) return true;
    if (variable[4] == 0) return false;
    return std::nullopt;
}

BootIntegrity readBootIntegrity(const SystemRoots& roots) {
    BootIntegrity boot;
    if (const auto text = readFile(roots.sys / "kernel/security/lockdown")) boot.kernelLockdown = parseKernelLockdown(*text);
    std::error_code ec;
    boot.efiFirmware = fs::exists(roots.sys / "firmware/efi", ec);
    if (!boot.efiFirmware) return boot;
    for (const auto& entry : fs::directory_iterator(roots.sys / "firmware/efi/efivars", ec)) {
        // The variable's file name ends in a GUID, so it is found by prefix.
        if (!entry.path().filename().string().starts_with("SecureBoot-")) continue;
        if (const auto bytes = readFile(entry.path())) {
            boot.secureBoot = parseSecureBootVariable(
                std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        }
        break;
    }
    return boot;
}

RootEncryption readRootEncryption(const SystemRoots& roots) {
    RootEncryption out;
    const auto mounts = readMounts(roots);
    // A later mount on "/" covers an earlier one, so the loop keeps the last match.
    const MountEntry* root = nullptr;
    if (mounts)
        for (const MountEntry& entry : *mounts)
            if (entry.mountPoint == "/") root = &entry;
    if (!root) {
        out.unknown = RootEncryption::Unknown::noRootMount;
        return out;
    }
    out.fsType = root->fsType;
    std::uint32_t major = root->deviceMajor;
    std::uint32_t minor = root->deviceMinor;
    if (major == 0) {
        // btrfs and overlays show an anonymous device; the mount source may still name the
        // real block device.
        struct stat st {};
        if (!root->source.starts_with("/dev/") || ::stat(root->source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) {
            out.unknown = RootEncryption::Unknown::notOnBlockDevice;
            return out;
        }
        major = ::major(st.st_rdev);
        minor = ::minor(st.st_rdev);
    }
    std::error_code ec;
    // The link is named major:minor and its target ends in the kernel name, for example 8:1
    // leading to sda1.
    const fs::path link = roots.sys / "dev/block" / (std::to_string(major) + ":" + std::to_string(minor));
    const fs::path target = fs::read_symlink(link, ec);
    const std::string name = ec ? std::string() : target.filename().string();
    if (name.empty() || !fs::exists(roots.sys / "class/block" / name, ec)) {
        out.unknown = RootEncryption::Unknown::notInSysfs;
        return out;
    }
    out.encrypted = encryptedBelow(roots, name, 0);
    return out;
}

KernelSwitch readAppArmorEnabled(const SystemRoots& roots) {
    return kernelSwitch(roots.sys / "module/apparmor/parameters/enabled", "Y", "N");
}

KernelSwitch readSelinuxEnforcing(const SystemRoots& roots) {
    return kernelSwitch(roots.sys / "fs/selinux/enforce", "1", "0");
}

bool blockDeviceListed(std::string_view name, const SystemRoots& roots) {
    // The name has to be a single path component: "." would test the block folder itself.
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") return false;
    std::error_code ec;
    return fs::exists(roots.sys / "block" / name, ec);
}

}  // namespace Platform
