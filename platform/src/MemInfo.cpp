/*
 * Turns /proc/meminfo and the zram counters in sysfs into page counts, total memory and swap
 * usage. parseMemInfo makes a map of field names to bytes, from which the read functions pick what
 * they need. readVmStatistics joins that map with the zram total and has makeVmStatistics divide
 * the sums by the page size. Fields a result cannot do without give nullopt when absent; optional
 * ones count as zero.
 */
#include "Platform/MemInfo.hpp"

#include <unistd.h>

#include <charconv>
#include <system_error>

#include "Platform/AtomicFile.hpp"
#include "SysfsRead.hpp"

namespace Platform {

namespace {

using Fields = std::map<std::string, std::uint64_t, std::less<>>;

std::optional<std::uint64_t> field(const Fields& fields, std::string_view name) {
    auto it = fields.find(name);
    if (it == fields.end()) return std::nullopt;
    return it->second;
}

std::uint64_t fieldOrZero(const Fields& fields, std::string_view name) {
    return field(fields, name).value_or(0);
}

}  // namespace

// Keeps only lines of the form "name: number" with the unit kB or none. "MemFree:  2048 kB" is
// stored as 2097152 bytes, while a malformed line is dropped without failing the rest.
Fields parseMemInfo(std::string_view text) {
    Fields fields;
    while (!text.empty()) {
        std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // The last line may lack a line break; npos then takes the whole remainder and empties the
        // text, which ends the loop.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);

        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) continue;
        std::string_view name = line.substr(0, colon);
        std::string_view rest = SysfsRead::trim(line.substr(colon + 1));
        std::uint64_t value = 0;
        auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (ec != std::errc() || end == rest.data()) continue;
        std::string_view unit = SysfsRead::trim(std::string_view(end, rest.data() + rest.size() - end));
        if (unit == "kB") {
            // A value whose product with 1024 would wrap is dropped, not stored as a small number.
            if (value > UINT64_MAX / 1024) continue;
            value *= 1024;
        } else if (!unit.empty()) {
            continue;
        }
        // emplace does not overwrite, so the first of two equal names stays.
        fields.emplace(std::string(name), value);
    }
    return fields;
}

// Sorts memory by kind, not by the kernel's active and inactive lists: anonymous pages of both
// lists become active, file pages of both become inactive.
std::optional<VmStatistics> makeVmStatistics(const Fields& memInfo, std::uint64_t zramBytes,
                                             std::uint64_t pageSize) {
    // The divisions below need a page size other than zero.
    if (pageSize == 0) return std::nullopt;
    auto free = field(memInfo, "MemFree");
    auto activeAnon = field(memInfo, "Active(anon)");
    auto inactiveAnon = field(memInfo, "Inactive(anon)");
    auto activeFile = field(memInfo, "Active(file)");
    auto inactiveFile = field(memInfo, "Inactive(file)");
    if (!free || !activeAnon || !inactiveAnon || !activeFile || !inactiveFile) return std::nullopt;
    // Memory the kernel cannot readily reclaim. Kernels differ in which of these fields they
    // print, so a missing one adds nothing.
    std::uint64_t wired = fieldOrZero(memInfo, "Unevictable") + fieldOrZero(memInfo, "SUnreclaim") +
                          fieldOrZero(memInfo, "KernelStack") + fieldOrZero(memInfo, "PageTables");
    std::uint64_t compressed = fieldOrZero(memInfo, "Zswap") + zramBytes;
    VmStatistics stats;
    // Bytes become whole pages, rounded down: 2097152 bytes at a page size of 4096 are 512 pages.
    stats.freeCount = *free / pageSize;
    stats.activeCount = (*activeAnon + *inactiveAnon) / pageSize;
    stats.inactiveCount = (*activeFile + *inactiveFile) / pageSize;
    stats.wireCount = wired / pageSize;
    stats.compressorPageCount = compressed / pageSize;
    return stats;
}

// Adds up the memory taken by the zram devices. A missing block folder gives 0, and a device whose
// mm_stat cannot be read or parsed is left out.
std::uint64_t readZramMemoryBytes(const SystemRoots& roots) {
    std::uint64_t total = 0;
    std::error_code error;
    std::filesystem::directory_iterator it(roots.sys / "block", error);
    if (error) return 0;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("zram", 0) != 0) continue;
        auto stat = readFile(entry.path() / "mm_stat");
        if (!stat) continue;
        // orig_data_size compr_data_size mem_used_total ...
        std::string_view rest = *stat;
        std::uint64_t values[3] = {0, 0, 0};
        bool complete = true;
        // Parses the first three numbers in turn, cutting off what was read; fewer than three
        // leave `complete` false.
        for (auto& value : values) {
            rest = SysfsRead::trim(rest);
            auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
            if (ec != std::errc()) {
                complete = false;
                break;
            }
            rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
        }
        // The third number is the memory the device really occupies, its own overhead included,
        // not the size of the data stored in it.
        if (complete) total += values[2];
    }
    return total;
}

std::optional<VmStatistics> readVmStatistics(std::uint64_t pageSize, const SystemRoots& roots) {
    if (pageSize == 0) return std::nullopt;
    auto text = readFile(roots.proc / "meminfo");
    if (!text) return std::nullopt;
    return makeVmStatistics(parseMemInfo(*text), readZramMemoryBytes(roots), pageSize);
}

std::optional<std::uint64_t> pageSize() {
    long size = ::sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1, which the cast would turn into a huge page size.
    if (size <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(size);
}

std::optional<std::uint64_t> readPhysicalMemoryBytes(const SystemRoots& roots) {
    auto text = readFile(roots.proc / "meminfo");
    if (!text) return std::nullopt;
    return field(parseMemInfo(*text), "MemTotal");
}

std::optional<SwapUsage> readSwapUsage(const SystemRoots& roots) {
    auto text = readFile(roots.proc / "meminfo");
    if (!text) return std::nullopt;
    Fields fields = parseMemInfo(*text);
    auto total = field(fields, "SwapTotal");
    auto free = field(fields, "SwapFree");
    if (!total || !free) return std::nullopt;
    SwapUsage usage;
    usage.total = *total;
    usage.available = *free;
    // If free exceeds total, the unsigned subtraction would wrap, so usage is given as 0.
    usage.used = *total > *free ? *total - *free : 0;
    return usage;
}

}  // namespace Platform
