#include "Platform/MemInfo.hpp"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "Platform/AtomicFile.hpp"
#include "Platform/FolderListing.hpp"
#include "SysfsRead.hpp"

namespace Platform {

namespace {

using Fields = std::map<std::string, std::uint64_t, std::less<>>;

std::optional<std::uint64_t> field(const Fields& fields, std::string_view name) {
    auto it = fields.find(name);
    if (it == fields.end()) return std::nullopt;
    return it->second;
}

// One "Name:   1234 kB" line; false for a malformed one, which is skipped.
bool parseLine(std::string_view line, std::string_view& name, std::uint64_t& value) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    name = line.substr(0, colon);
    std::string_view rest = SysfsRead::trim(line.substr(colon + 1));
    value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec != std::errc() || end == rest.data()) return false;
    std::string_view unit = SysfsRead::trim(std::string_view(end, rest.data() + rest.size() - end));
    if (unit == "kB") {
        if (value > UINT64_MAX / 1024) return false;
        value *= 1024;
    } else if (!unit.empty()) {
        return false;
    }
    return true;
}

template <typename Visitor>
void forEachField(std::string_view text, Visitor visit) {
    while (!text.empty()) {
        std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        std::string_view name;
        std::uint64_t value = 0;
        if (parseLine(line, name, value)) visit(name, value);
    }
}

// The meminfo fields the statistics are made of, in one fixed order.
enum VmField {
    memTotal,
    memFree,
    memAvailable,
    buffers,
    cached,
    sReclaimable,
    activeAnon,
    inactiveAnon,
    activeFile,
    inactiveFile,
    dirty,
    writeback,
    mapped,
    zswap,
    vmFieldCount
};
constexpr std::string_view vmFieldNames[vmFieldCount] = {
    "MemTotal",     "MemFree",      "MemAvailable",   "Buffers",      "Cached",
    "SReclaimable", "Active(anon)", "Inactive(anon)", "Active(file)", "Inactive(file)",
    "Dirty",        "Writeback",    "Mapped",         "Zswap"};
using VmFields = std::array<std::optional<std::uint64_t>, vmFieldCount>;

std::uint64_t less(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

std::optional<VmStatistics> makeFromFields(const VmFields& f, std::uint64_t zramBytes, std::uint64_t pageSize) {
    if (pageSize == 0) return std::nullopt;
    if (!f[memTotal] || !f[memFree] || !f[activeAnon] || !f[inactiveAnon] || !f[activeFile] ||
        !f[inactiveFile])
        return std::nullopt;
    // What the kernel could hand out without swapping; kernels before 3.14 do not
    // estimate it, and then free memory plus every cache counts, as free(1) does there.
    const std::uint64_t available = f[memAvailable] ? *f[memAvailable]
                                                    : *f[memFree] + f[buffers].value_or(0) +
                                                          f[cached].value_or(0) + f[sReclaimable].value_or(0);
    const std::uint64_t usedPages = less(*f[memTotal], available) / pageSize;
    // The parts are cut out of "used" so that they add up to it whatever the kernel
    // keeps outside its lists (vmalloc, driver and balloon pages, page-cache reserves).
    const std::uint64_t compressedPages = std::min((f[zswap].value_or(0) + zramBytes) / pageSize, usedPages);
    const std::uint64_t applicationPages =
        std::min((*f[activeAnon] + *f[inactiveAnon]) / pageSize, usedPages - compressedPages);
    const std::uint64_t fileCache = *f[activeFile] + *f[inactiveFile];
    VmStatistics stats;
    stats.freeCount = *f[memFree] / pageSize;
    stats.activeCount = applicationPages;
    // Dirty and under-writeback pages must be written first and mapped ones are in use
    // by a process: only the rest of the cache is dropped at once.
    stats.inactiveCount =
        less(fileCache, f[dirty].value_or(0) + f[writeback].value_or(0) + f[mapped].value_or(0)) / pageSize;
    stats.wireCount = usedPages - compressedPages - applicationPages;
    stats.compressorPageCount = compressedPages;
    return stats;
}

// orig_data_size compr_data_size mem_used_total ...: the third figure.
std::optional<std::uint64_t> parseZramUsed(std::string_view rest) {
    std::uint64_t values[3] = {0, 0, 0};
    for (auto& value : values) {
        rest = SysfsRead::trim(rest);
        auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (ec != std::errc()) return std::nullopt;
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    }
    return values[2];
}

}  // namespace

Fields parseMemInfo(std::string_view text) {
    Fields fields;
    forEachField(text, [&](std::string_view name, std::uint64_t value) { fields.emplace(std::string(name), value); });
    return fields;
}

std::optional<VmStatistics> makeVmStatistics(const Fields& memInfo, std::uint64_t zramBytes,
                                             std::uint64_t pageSize) {
    VmFields fields;
    for (int i = 0; i < vmFieldCount; ++i) fields[i] = field(memInfo, vmFieldNames[i]);
    return makeFromFields(fields, zramBytes, pageSize);
}

std::optional<VmStatistics> parseVmStatistics(std::string_view memInfo, std::uint64_t zramBytes,
                                              std::uint64_t pageSize) {
    VmFields fields;
    int found = 0;
    forEachField(memInfo, [&](std::string_view name, std::uint64_t value) {
        if (found == vmFieldCount) return;
        for (int i = 0; i < vmFieldCount; ++i) {
            if (name != vmFieldNames[i] || fields[i]) continue;
            fields[i] = value;
            ++found;
            return;
        }
    });
    return makeFromFields(fields, zramBytes, pageSize);
}

VmStatisticsReader::VmStatisticsReader(SystemRoots roots, std::function<Clock::time_point()> now)
    : m_roots(std::move(roots)),
      m_now(std::move(now)),
      m_memInfo((m_roots.proc / "meminfo").string(), KeptFile::Records::one),
      m_block((m_roots.sys / "block").string()) {}

void VmStatisticsReader::listZram() {
    m_zram.clear();
    m_listedAt = m_now();
    // "Y" or "N"; a kernel built without zswap has no such file.
    const auto zswap = readFile(m_roots.sys / "module/zswap/parameters/enabled");
    m_zswapEnabled = zswap && !zswap->empty() && ((*zswap)[0] == 'Y' || (*zswap)[0] == 'y' || (*zswap)[0] == '1');
    for (const std::string& name :
         listFolderNames(m_block, HiddenEntries::include).value_or(std::vector<std::string>{}))
        if (name.starts_with("zram"))
            m_zram.emplace_back(m_block + "/" + name + "/mm_stat", KeptFile::Records::one);
}

std::uint64_t VmStatisticsReader::readZramMemoryBytes() {
    if (!m_listedAt || m_now() - *m_listedAt >= zramRelistInterval) listZram();
    std::uint64_t total = 0;
    for (KeptFile& stat : m_zram) {
        auto text = stat.read();
        if (!text) {
            // Gone, or going: it counts no more, and the next read looks again.
            m_listedAt.reset();
            continue;
        }
        if (auto used = parseZramUsed(*text)) total += *used;
    }
    return total;
}

std::optional<VmStatistics> VmStatisticsReader::read(std::uint64_t pageSize) {
    if (pageSize == 0) return std::nullopt;
    auto text = m_memInfo.read();
    if (!text) return std::nullopt;
    const std::uint64_t zram = readZramMemoryBytes();
    auto statistics = parseVmStatistics(*text, zram, pageSize);
    if (statistics) statistics->compressorPresent = m_zswapEnabled || !m_zram.empty();
    return statistics;
}

std::uint64_t readZramMemoryBytes(const SystemRoots& roots) { return VmStatisticsReader(roots).readZramMemoryBytes(); }

std::optional<VmStatistics> readVmStatistics(std::uint64_t pageSize, const SystemRoots& roots) {
    return VmStatisticsReader(roots).read(pageSize);
}

std::optional<std::uint64_t> pageSize() {
    long size = ::sysconf(_SC_PAGESIZE);
    if (size <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(size);
}

std::optional<std::uint64_t> readPhysicalMemoryBytes(const SystemRoots& roots) {
    auto text = readFile(roots.proc / "meminfo");
    if (!text) return std::nullopt;
    return field(parseMemInfo(*text), "MemTotal");
}

std::optional<SwapUsage> readSwapUsage(const SystemRoots& roots) {
    SwapUsage usage;
    struct sysinfo machine {};
    // Asked every sampling pass: the real root's path is made once, not per call.
    static const std::filesystem::path realProc = "/proc";
    if (roots.proc == realProc && ::sysinfo(&machine) == 0) {
        // Swap is the machine's whatever namespace a procfs shows; sysinfo gives
        // meminfo's SwapTotal and SwapFree in units of mem_unit bytes.
        usage.total = static_cast<std::uint64_t>(machine.totalswap) * machine.mem_unit;
        usage.available = static_cast<std::uint64_t>(machine.freeswap) * machine.mem_unit;
    } else {
        auto text = readFile(roots.proc / "meminfo");
        if (!text) return std::nullopt;
        Fields fields = parseMemInfo(*text);
        auto total = field(fields, "SwapTotal");
        auto free = field(fields, "SwapFree");
        if (!total || !free) return std::nullopt;
        usage.total = *total;
        usage.available = *free;
    }
    usage.used = usage.total > usage.available ? usage.total - usage.available : 0;
    return usage;
}

}  // namespace Platform
