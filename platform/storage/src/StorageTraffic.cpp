/*
 * Counts the bytes read from and written to storage, by disk and by this process, and finds the
 * disks that carry a path. A path or device number leads to its whole-disk folder in sysfs. From
 * there one recursive walk goes down through slaves and loop backing files, using the path lookup
 * again for each backing file; its two callers collect the bottom disks or check how loops do
 * their I/O. Counters that cannot be read or parsed come back as absent, not as zero.
 */
#include "Platform/StorageTraffic.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

#include "Platform/Mounts.hpp"
#include "SysfsRead.hpp"

namespace Platform {

namespace fs = std::filesystem;

namespace {

// The kernel counts in 512-byte units here, whatever the sector size of the device.
constexpr std::uint64_t sectorBytes = 512;

// The whole text must be one decimal number: "12 kB", "-1", an empty text and a value beyond 64
// bits are all absent.
std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Read to the end and not by size, as files in /proc and /sys do not report the length of their
// contents; an empty file gives an empty text, not absence.
std::optional<std::string> wholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

}  // namespace

std::optional<StorageBytes> parseBlockDeviceStat(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t begin = text.find_first_not_of(" \t\n", at);
        if (begin == std::string_view::npos) break;
        const std::size_t end = std::min(text.find_first_of(" \t\n", begin), text.size());
        fields.push_back(text.substr(begin, end - begin));
        at = end;
    }
    // Sectors read are the third field and sectors written the seventh; fields after that are
    // ignored. With 16 and 8 there, the result is 8192 and 4096 bytes.
    if (fields.size() < 7) return std::nullopt;
    const auto read = number(fields[2]);
    const auto written = number(fields[6]);
    if (!read || !written) return std::nullopt;
    return StorageBytes{*read * sectorBytes, *written * sectorBytes};
}

std::optional<StorageBytes> parseProcessIo(std::string_view text) {
    std::optional<std::uint64_t> read;
    std::optional<std::uint64_t> written;
    std::optional<std::uint64_t> cancelled;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        // Steps over the newline too; a last line without one has none to step over, and removing
        // more than is left is undefined.
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, colon);
        const auto value = number(SysfsRead::trim(line.substr(colon + 1)));
        if (key == "read_bytes") read = value;
        if (key == "write_bytes") written = value;
        if (key == "cancelled_write_bytes") cancelled = value;
    }
    if (!read || !written || !cancelled) return std::nullopt;
    // Cancelled bytes can exceed those written: 4096 written and 8192 cancelled give 0, where
    // plain unsigned subtraction would wrap to a huge count.
    return StorageBytes{*read, *written >= *cancelled ? *written - *cancelled : 0};
}

std::optional<fs::path> diskFolderOfDevice(std::uint32_t major, std::uint32_t minor,
                                           const SystemRoots& roots) {
    if (major == 0) return std::nullopt;
    std::error_code ec;
    // The entry is a link; once resolved, a partition's folder lies inside its disk's, so the
    // parent is the disk: 8:1 may lead to block/sda/sda1, which gives block/sda.
    const fs::path device =
        fs::canonical(roots.sys / "dev/block" / (std::to_string(major) + ":" + std::to_string(minor)), ec);
    if (ec || !fs::exists(device / "stat", ec)) return std::nullopt;
    if (fs::exists(device / "partition", ec) && fs::exists(device.parent_path() / "stat", ec))
        return device.parent_path();
    return device;
}

std::optional<fs::path> diskFolderOfPath(const std::string& path, const SystemRoots& roots) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    if (::major(st.st_dev) != 0) return diskFolderOfDevice(::major(st.st_dev), ::minor(st.st_dev), roots);
    // A file system that numbers its own devices is still on the disk it was mounted from.
    const auto mounts = readMounts(roots);
    if (!mounts) return std::nullopt;
    std::error_code ec;
    const fs::path absolute = fs::weakly_canonical(path, ec);
    const MountEntry* mount = mountHolding(ec ? path : absolute.string(), *mounts);
    struct stat source {};
    if (mount == nullptr || !mount->source.starts_with("/dev/") ||
        ::stat(mount->source.c_str(), &source) != 0 || !S_ISBLK(source.st_mode))
        return std::nullopt;
    // st_rdev is the device the node stands for; st_dev would be the file system holding the node.
    return diskFolderOfDevice(::major(source.st_rdev), ::minor(source.st_rdev), roots);
}

namespace {

// Stacks are a few levels deep (a file system on dm-crypt on LVM on md on partitions); a
// deeper one, or a loop of backing files, is cut off here.
constexpr int deepestStack = 16;

/// The whole-disk folders a device's "slaves/" entries lead to.
std::vector<fs::path> slavesOf(const fs::path& device) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(device / "slaves", ec), end; !ec && it != end; it.increment(ec)) {
        fs::path slave = fs::canonical(it->path(), ec);
        if (ec) {
            ec.clear();
            continue;
        }
        // A partition shares the queue of its disk.
        if (fs::exists(slave / "partition", ec) && fs::exists(slave.parent_path() / "stat", ec))
            slave = slave.parent_path();
        out.push_back(std::move(slave));
    }
    return out;
}

std::optional<std::string> loopBackingFile(const fs::path& device) {
    auto text = wholeFile(device / "loop/backing_file");
    if (!text) return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
    if (text->empty()) return std::nullopt;
    return text;
}

// Visits a device before those below it. The list of seen devices is shared by all branches, so a
// disk under two of them is visited once and a cycle ends. The flag given to `visit` says that
// nothing was found below, which also holds for a loop device whose backing file leads to no known
// disk.
template <class Visit>
void walkStack(const fs::path& device, const SystemRoots& roots, int depth, std::vector<fs::path>& seen,
               const Visit& visit) {
    if (depth > deepestStack || std::find(seen.begin(), seen.end(), device) != seen.end()) return;
    seen.push_back(device);
    std::vector<fs::path> below = slavesOf(device);
    if (const auto backing = loopBackingFile(device)) {
        if (const auto disk = diskFolderOfPath(*backing, roots)) below.push_back(*disk);
    }
    visit(device, below.empty());
    for (const auto& next : below) walkStack(next, roots, depth + 1, seen, visit);
}

}  // namespace

std::vector<fs::path> physicalDisksBeneath(const fs::path& diskFolder, const SystemRoots& roots) {
    std::vector<fs::path> seen;
    std::vector<fs::path> leaves;
    walkStack(diskFolder, roots, 0, seen, [&](const fs::path& device, bool leaf) {
        if (leaf && std::find(leaves.begin(), leaves.end(), device) == leaves.end()) leaves.push_back(device);
    });
    std::sort(leaves.begin(), leaves.end());
    return leaves;
}

// One file-backed loop without direct I/O anywhere in the walked stack is enough for false; a
// stack with no such loop gives true.
bool stackBypassesPageCache(const fs::path& diskFolder, const SystemRoots& roots) {
    std::vector<fs::path> seen;
    bool bypasses = true;
    walkStack(diskFolder, roots, 0, seen, [&](const fs::path& device, bool) {
        if (!loopBackingFile(device)) return;
        const auto dio = wholeFile(device / "loop/dio");
        // A kernel that does not say whether the loop does direct I/O is taken as caching.
        if (!dio || dio->empty() || dio->front() != '1') bypasses = false;
    });
    return bypasses;
}

std::optional<StorageBytes> readDiskBytes(const fs::path& diskFolder) {
    const auto text = wholeFile(diskFolder / "stat");
    return text ? parseBlockDeviceStat(*text) : std::nullopt;
}

std::optional<StorageBytes> readOwnStorageBytes(const SystemRoots& roots) {
    const auto text = wholeFile(roots.proc / "self/io");
    return text ? parseProcessIo(*text) : std::nullopt;
}

}  // namespace Platform
