#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// Bytes moved to and from storage, as the kernel counted them.
struct StorageBytes {
    std::uint64_t read = 0;
    std::uint64_t written = 0;

    bool operator==(const StorageBytes&) const = default;
};

/// The bytes of a block device's stat text (/sys/block/<dev>/stat): its third and
/// seventh fields, sectors read and written, which the kernel counts in 512-byte units
/// whatever the device's own sector size. Absent for a malformed text.
std::optional<StorageBytes> parseBlockDeviceStat(std::string_view text);

/// The bytes of a /proc/<pid>/io text: "read_bytes", and "write_bytes" less
/// "cancelled_write_bytes" (data written into the page cache and then truncated away
/// never reaches the disk). Absent when a line is missing or malformed.
std::optional<StorageBytes> parseProcessIo(std::string_view text);

/// The sysfs folder of the whole disk behind device number major:minor: the device's
/// own folder, or its disk's when it is a partition (other partitions of the disk
/// compete for the same queue). Absent when the kernel lists no such block device.
std::optional<std::filesystem::path> diskFolderOfDevice(std::uint32_t major, std::uint32_t minor,
                                                        const SystemRoots& roots = {});

/// diskFolderOfDevice for the file system that holds `path`: its device number, or
/// for a file system without one of its own (btrfs, for one) the device its mount
/// was made from. Absent when it lives on no block device (tmpfs, a network share).
std::optional<std::filesystem::path> diskFolderOfPath(const std::string& path, const SystemRoots& roots = {});

/// The physical disks beneath a disk folder (from diskFolderOfDevice), ascending and
/// each once: the folder itself when nothing lies beneath it; for a stacked device
/// (device mapper: LVM, dm-crypt; md RAID) the disks its "slaves/" lead to, all the way
/// down; for a loop device the disks beneath the file system of its backing file.
/// Another program that saturates such a disk shares its queue with a run on the
/// device above, which counts none of that traffic itself.
std::vector<std::filesystem::path> physicalDisksBeneath(const std::filesystem::path& diskFolder,
                                                        const SystemRoots& roots = {});

/// Whether I/O that bypasses the page cache on the device of `diskFolder` bypasses it
/// all the way down: false when a loop device without direct I/O ("loop/dio" 0) lies in
/// its stack, as the loop then reads and writes its backing file through the page cache.
bool stackBypassesPageCache(const std::filesystem::path& diskFolder, const SystemRoots& roots = {});

/// The bytes a disk (a folder from diskFolderOfDevice) has moved since boot.
std::optional<StorageBytes> readDiskBytes(const std::filesystem::path& diskFolder);

/// The bytes this process (all its threads, ended ones included) has had moved to and
/// from storage; absent when the kernel keeps no such count.
std::optional<StorageBytes> readOwnStorageBytes(const SystemRoots& roots = {});

}  // namespace Platform
