/*
 * Answers what protects the system from files below the sysfs and proc roots in SystemRoots:
 * kernel lockdown, Secure Boot, encryption of the root file system, AppArmor and SELinux. The
 * parse functions work on text or bytes alone, and the read functions fetch the files and hand
 * them over. An unrecognised value becomes an absent optional, not "off". The encryption answer
 * takes the longest path: mount table, device number, sysfs name, then down the device-mapper
 * layers.
 */
#include "Platform/SystemProtections.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "Platform/AtomicFile.hpp"
#include "SysfsRead.hpp"

namespace Platform {

namespace fs = std::filesystem;

namespace {

// Sysfs values usually end in a newline, hence the trim: with "1" and "0", the text "1\n" gives
// true, while "2" or an unread file gives an absent value.
std::optional<bool> flag(const std::optional<std::string>& text, std::string_view on, std::string_view off) {
    if (!text) return std::nullopt;
    const std::string_view value = SysfsRead::trim(*text);
    if (value == on) return true;
    if (value == off) return false;
    return std::nullopt;
}

KernelSwitch kernelSwitch(const fs::path& path, std::string_view on, std::string_view off) {
    std::error_code ec;
    // Existence and value are kept apart, so a file that is there but cannot be read shows as
    // present with no value. Passing the error code keeps exists from throwing.
    return {fs::exists(path, ec), flag(readFile(path), on, off)};
}

template <typename Int>
std::optional<Int> number(std::string_view s) {
    Int value{};
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be one number: "25x" stops early and is refused, as are empty text and a
    // value too large for Int.
    if (result.ec != std::errc{} || result.ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

// The returned views point into `line`, so its text must outlive them. Runs of blanks never yield
// an empty field.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Follows a block device down through its dm "slaves" looking for a dm-crypt layer.
bool encryptedBelow(const SystemRoots& roots, const std::string& name, int depth) {
    // Bounds the recursion: depths 0 to 8 are looked at, anything deeper counts as not encrypted.
    if (depth > 8) return false;
    const fs::path dir = roots.sys / "class/block" / name;
    // A device that is not device-mapper has no dm/uuid, so the read is absent and the search goes
    // on to its slaves.
    if (const auto uuid = readFile(dir / "dm/uuid"); uuid && uuid->starts_with("CRYPT-")) return true;
    std::error_code ec;
    // With the error code, a missing slaves folder gives an empty loop instead of an exception.
    // One encrypted branch is enough for true.
    for (const auto& slave : fs::directory_iterator(dir / "slaves", ec)) {
        if (encryptedBelow(roots, slave.path().filename().string(), depth + 1)) return true;
    }
    return false;
}

}  // namespace

std::optional<bool> parseKernelLockdown(std::string_view text) {
    const auto open = text.find('[');
    // The active mode stands in brackets: in "none [integrity] confidentiality" they are at 5 and
    // 15, so the mode is the 9 characters from 6. Searching from `open` keeps an earlier "]" from
    // being paired.
    const auto close = text.find(']', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
    const std::string_view mode = text.substr(open + 1, close - open - 1);
    if (mode == "none") return false;
    if (mode == "integrity" || mode == "confidentiality") return true;
    return std::nullopt;
}

std::optional<bool> parseSecureBootVariable(std::span<const std::uint8_t> variable) {
    // An efivarfs file begins with four attribute bytes, so the variable's value is byte 4 and
    // five bytes are the least that hold one.
    if (variable.size() < 5) return std::nullopt;
    if (variable[4] == 1) return true;
    if (variable[4] == 0) return false;
    return std::nullopt;
}

std::optional<RootMountDevice> parseRootMountDevice(std::string_view mountinfo) {
    std::optional<RootMountDevice> found;
    std::size_t start = 0;
    while (start < mountinfo.size()) {
        // The min turns "no newline" into the end of the text, so an unterminated last line is
        // still read and the loop then ends.
        const auto end = std::min(mountinfo.find('\n', start), mountinfo.size());
        const auto f = fields(mountinfo.substr(start, end - start));
        start = end + 1;
        if (f.size() < 7 || f[4] != "/") continue;
        // The number of optional fields from index 6 on varies, so the "-" has to be searched for.
        // In "29 1 259:2 / / rw shared:1 - ext4 /dev/sdx rw" it is field 7, giving 259, 2, "ext4"
        // and "/dev/sdx".
        const auto separator = std::find(f.begin() + 6, f.end(), std::string_view("-"));
        if (separator == f.end() || std::distance(separator, f.end()) < 3) continue;
        const auto colon = f[2].find(':');
        if (colon == std::string_view::npos) continue;
        const auto major = number<std::uint32_t>(f[2].substr(0, colon));
        const auto minor = number<std::uint32_t>(f[2].substr(colon + 1));
        if (!major || !minor) continue;
        // A later match replaces an earlier one, because a later mount on "/" covers the one below
        // it.
        found = RootMountDevice{*major, *minor, std::string(*(separator + 1)), std::string(*(separator + 2))};
    }
    return found;
}

BootIntegrity readBootIntegrity(const SystemRoots& roots) {
    BootIntegrity boot;
    if (const auto text = readFile(roots.sys / "kernel/security/lockdown")) boot.kernelLockdown = parseKernelLockdown(*text);
    std::error_code ec;
    boot.efiFirmware = fs::exists(roots.sys / "firmware/efi", ec);
    // Without EFI there are no variables to read, so secureBoot keeps its initial value.
    if (!boot.efiFirmware) return boot;
    for (const auto& entry : fs::directory_iterator(roots.sys / "firmware/efi/efivars", ec)) {
        // The vendor GUID follows the dash in the name, so only the prefix is compared.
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
    const auto mountinfo = readFile(roots.proc / "self/mountinfo");
    const auto root = mountinfo ? parseRootMountDevice(*mountinfo) : std::nullopt;
    if (!root) {
        out.unknown = RootEncryption::Unknown::noRootMount;
        return out;
    }
    out.fsType = root->fsType;
    std::uint32_t major = root->major;
    std::uint32_t minor = root->minor;
    if (major == 0) {
        // btrfs and overlays show an anonymous device; the mount source may still name the
        // real block device.
        struct stat st {};
        // A source such as "overlay" names no device and stops here. The block check matters
        // because st_rdev means something only for a device node.
        if (!root->source.starts_with("/dev/") || ::stat(root->source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) {
            out.unknown = RootEncryption::Unknown::notOnBlockDevice;
            return out;
        }
        major = ::major(st.st_rdev);
        minor = ::minor(st.st_rdev);
    }
    std::error_code ec;
    const fs::path link = roots.sys / "dev/block" / (std::to_string(major) + ":" + std::to_string(minor));
    // The entry dev/block/MAJOR:MINOR links to the device's own folder, whose last component is
    // the kernel's name for it.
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
    // The name must stay a single entry of the block folder: "." or ".." would name an existing
    // folder, and a slash would lead elsewhere.
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") return false;
    std::error_code ec;
    return fs::exists(roots.sys / "block" / name, ec);
}

}  // namespace Platform
