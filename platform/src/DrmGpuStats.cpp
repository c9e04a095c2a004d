/*
 * Reads the state of the graphics cards from sysfs and the use that clients make of them from
 * procfs. readDrmCards lists the cards by number. The two client functions walk the descriptors
 * open under /dev/dri/ and pass the fdinfo text of each to parseDrmFdinfo; one keeps the usage of
 * each distinct client, the other only the pids.
 */
#include "Platform/DrmGpuStats.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <set>

#include "Platform/AtomicFile.hpp"
#include "Platform/ProcessOpenFiles.hpp"
#include "SysfsRead.hpp"

namespace Platform {

namespace fs = std::filesystem;

namespace {

std::string linkBaseName(const fs::path& link) {
    std::error_code ec;
    fs::path target = fs::read_symlink(link, ec);
    if (ec) return {};
    return target.filename().string();
}

bool isCardName(const std::string& name, unsigned& number) {
    if (!name.starts_with("card") || name.size() == 4) return false;
    auto [end, error] = std::from_chars(name.data() + 4, name.data() + name.size(), number);
    return error == std::errc{} && end == name.data() + name.size();
}

}  // namespace

std::optional<std::vector<DrmCard>> readDrmCards(const SystemRoots& roots) {
    std::error_code ec;
    fs::directory_iterator it(roots.sys / "class/drm", ec);
    // Only a folder that cannot be opened gives nullopt; one without cards gives an empty list.
    if (ec) return std::nullopt;
    std::vector<std::pair<unsigned, DrmCard>> cards;
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        unsigned number = 0;
        if (!isCardName(name, number)) continue;  // connectors are "card0-DP-1"
        const fs::path device = it->path() / "device";
        DrmCard card;
        card.name = name;
        card.driver = linkBaseName(device / "driver");
        std::error_code linkError;
        // Follows the device link to the real folder, whose name for a PCI card is its address,
        // such as 0000:03:00.0. On failure the path, and so the slot, is empty.
        card.pciSlot = fs::canonical(device, linkError).filename().string();
        card.busyPercent = SysfsRead::unsignedValue(device / "gpu_busy_percent");
        card.vramUsedBytes = SysfsRead::unsignedValue(device / "mem_info_vram_used");
        card.gttUsedBytes = SysfsRead::unsignedValue(device / "mem_info_gtt_used");
        cards.emplace_back(number, std::move(card));
    }
    // By number, not by name, which would put card10 before card2.
    std::sort(cards.begin(), cards.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<DrmCard> result;
    for (auto& [number, card] : cards) result.push_back(std::move(card));
    return result;
}

std::optional<DrmClientUsage> parseDrmFdinfo(std::string_view text) {
    DrmClientUsage usage;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // A last line without a newline is still parsed; start then lies past the end and the loop
        // stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // The first colon splits the line, so a value with colons of its own, as in "drm-pdev:
        // 0000:03:00.0", stays whole.
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view key = line.substr(0, colon);
        std::string_view value = SysfsRead::trim(line.substr(colon + 1));
        if (key == "drm-driver") {
            usage.driver = value;
        } else if (key == "drm-pdev") {
            usage.pciSlot = value;
        } else if (key == "drm-client-id") {
            usage.clientId = value;
        } else if (key.starts_with("drm-engine-capacity-")) {
            // This prefix has to be tested before the shorter "drm-engine-", which matches the
            // same lines and would store the capacity as busy time. It is 20 characters long, so
            // "drm-engine-capacity-video" gives "video".
            std::uint64_t capacity = 0;
            auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), capacity);
            if (error == std::errc{} && capacity > 0) usage.engineCapacity[std::string(key.substr(20))] = capacity;
        } else if (key.starts_with("drm-engine-")) {
            // "<n> ns"; the unit is part of the format and always ns for engines.
            std::uint64_t nanos = 0;
            // Parsing stops at the space before the unit: "1200 ns" gives 1200.
            auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), nanos);
            if (error == std::errc{}) usage.engineNanos[std::string(key.substr(11))] = nanos;
        }
    }
    // A text without both a driver and a client id does not describe a client.
    if (usage.driver.empty() || usage.clientId.empty()) return std::nullopt;
    return usage;
}

std::vector<DrmClientUsage> readDrmClients(const SystemRoots& roots) {
    std::vector<DrmClientUsage> clients;
    std::set<std::pair<std::string, std::string>> seen;
    for (const OpenFile& file : readOpenFilesUnder("/dev/dri/", roots)) {
        auto text = readFile(roots.proc / std::to_string(file.pid) / "fdinfo" / std::to_string(file.fd));
        if (!text) continue;
        auto usage = parseDrmFdinfo(*text);
        // Descriptors that share one client repeat its counters, so only the first is kept and
        // sums do not count it twice. The slot is part of the key because two cards can use the
        // same client id.
        if (!usage || !seen.insert({usage->pciSlot, usage->clientId}).second) continue;
        clients.push_back(std::move(*usage));
    }
    return clients;
}

std::optional<std::set<pid_t>> readDrmClientPids(const SystemRoots& roots) {
    // Stays nullopt if no fdinfo could be read at all; an empty set means some were read but none
    // described a client.
    std::optional<std::set<pid_t>> pids;
    for (const OpenFile& file : readOpenFilesUnder("/dev/dri/", roots)) {
        const auto text = readFile(roots.proc / std::to_string(file.pid) / "fdinfo" / std::to_string(file.fd));
        if (!text) continue;
        if (!pids) pids.emplace();
        if (parseDrmFdinfo(*text)) pids->insert(file.pid);
    }
    return pids;
}

}  // namespace Platform
