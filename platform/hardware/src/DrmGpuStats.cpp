/*
 * Reads GPU figures from two sides: the cards in sysfs with their load and memory, and the DRM
 * clients from the fdinfo of open /dev/dri files. DrmCardReader keeps its listing and figure files
 * between reads, and lists again after relistInterval or when a card seems lost. The client
 * functions keep nothing: each call walks the open files and passes their text through
 * parseDrmFdinfo.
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

// The driver link ends in the driver's name, so ".../drivers/amdgpu" gives "amdgpu"; a missing
// link gives an empty string.
std::string linkBaseName(const fs::path& link) {
    std::error_code ec;
    fs::path target = fs::read_symlink(link, ec);
    if (ec) return {};
    return target.filename().string();
}

// `number` is meaningful only when this returns true. The digits must run to the end of the name,
// which keeps connectors out.
bool isCardName(const std::string& name, unsigned& number) {
    if (!name.starts_with("card") || name.size() == 4) return false;
    auto [end, error] = std::from_chars(name.data() + 4, name.data() + name.size(), number);
    return error == std::errc{} && end == name.data() + name.size();
}

}  // namespace

std::optional<std::vector<DrmCard>> readDrmCards(const SystemRoots& roots) { return DrmCardReader(roots).read(); }

DrmCardReader::DrmCardReader(SystemRoots roots, std::function<Clock::time_point()> now)
    : m_roots(std::move(roots)), m_now(std::move(now)) {}

void DrmCardReader::list() {
    m_listedAt = m_now();
    // An absent list means that the DRM class folder could not be opened. It is filled again only
    // after the scan, so a machine with the folder but no card gets an empty list instead.
    m_cards.reset();
    std::error_code ec;
    fs::directory_iterator it(m_roots.sys / "class/drm", ec);
    if (ec) return;
    std::vector<std::pair<unsigned, Listed>> cards;
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        unsigned number = 0;
        if (!isCardName(name, number)) continue;  // connectors are "card0-DP-1"
        const fs::path device = it->path() / "device";
        Listed listed;
        listed.card.name = name;
        listed.entry = it->path().string();
        listed.card.driver = linkBaseName(device / "driver");
        std::error_code linkError;
        // The device link resolves to the card's place in the device tree, whose last part is the
        // address for a PCI card, such as "0000:03:00.0". If it cannot be resolved, the slot stays
        // empty.
        listed.card.pciSlot = fs::canonical(device, linkError).filename().string();
        listed.busy = KeptFile((device / "gpu_busy_percent").string());
        listed.vram = KeptFile((device / "mem_info_vram_used").string());
        listed.gtt = KeptFile((device / "mem_info_gtt_used").string());
        cards.emplace_back(number, std::move(listed));
    }
    // Numeric order puts card2 before card10.
    std::sort(cards.begin(), cards.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m_cards.emplace();
    for (auto& [number, listed] : cards) m_cards->push_back(std::move(listed));
}

// Fills `cards` from the kept files and returns false when something that was there is gone. Needs
// m_cards to be present, which read() checks before each call.
bool DrmCardReader::readFigures(std::vector<DrmCard>& cards) {
    bool lost = false;
    cards.clear();
    for (Listed& listed : *m_cards) {
        DrmCard card = listed.card;
        card.busyPercent = listed.busy.readUnsigned();
        card.vramUsedBytes = listed.vram.readUnsigned();
        card.gttUsedBytes = listed.gtt.readUnsigned();
        // A figure counts as lost only if it read last time. After a fresh listing none has been
        // read yet, so a driver that lacks a figure does not force a new listing on every read.
        lost = lost || (listed.card.busyPercent && !card.busyPercent) ||
               (listed.card.vramUsedBytes && !card.vramUsedBytes) || (listed.card.gttUsedBytes && !card.gttUsedBytes);
        // A card without figures (i915, xe) tells only by its entry that it is still there.
        if (!card.busyPercent && !card.vramUsedBytes && !card.gttUsedBytes && ::access(listed.entry.c_str(), F_OK) != 0)
            lost = true;
        // What read this time: the next read compares with it.
        listed.card.busyPercent = card.busyPercent;
        listed.card.vramUsedBytes = card.vramUsedBytes;
        listed.card.gttUsedBytes = card.gttUsedBytes;
        cards.push_back(std::move(card));
    }
    return !lost;
}

std::optional<std::vector<DrmCard>> DrmCardReader::read() {
    // The first read always lists; later ones reuse the listing until it is relistInterval old,
    // which is also how newly added cards are noticed.
    if (!m_listedAt || m_now() - *m_listedAt >= relistInterval) list();
    if (!m_cards) return std::nullopt;
    std::vector<DrmCard> cards;
    if (readFigures(cards)) return cards;
    // A figure that read before failed: the card may be gone, or another may hold its
    // name now. Whatever the fresh listing finds is the answer.
    list();
    if (!m_cards) return std::nullopt;
    // This second attempt is final, and its result is not checked: figures that still fail stay
    // absent.
    readFigures(cards);
    return cards;
}

// Takes "key: value" lines in any order and ignores unknown keys. A text without both a driver and
// a client id is not a DRM client's and gives nothing.
std::optional<DrmClientUsage> parseDrmFdinfo(std::string_view text) {
    DrmClientUsage usage;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // The last line may have no newline, so it runs to the end of the text.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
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
            // This branch must come before the "drm-engine-" one, whose prefix matches these keys
            // too. Otherwise "drm-engine-capacity-video: 2" would be stored as 2 ns for an engine
            // called "capacity-video".
            std::uint64_t capacity = 0;
            auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), capacity);
            if (error == std::errc{} && capacity > 0) usage.engineCapacity[std::string(key.substr(20))] = capacity;
        } else if (key.starts_with("drm-engine-")) {
            // "<n> ns"; the unit is part of the format and always ns for engines.
            std::uint64_t nanos = 0;
            // Parsing stops at the first character that is no digit, so "12345 ns" gives 12345.
            auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), nanos);
            if (error == std::errc{}) usage.engineNanos[std::string(key.substr(11))] = nanos;
        }
    }
    if (usage.driver.empty() || usage.clientId.empty()) return std::nullopt;
    return usage;
}

std::vector<DrmClientUsage> readDrmClients(const SystemRoots& roots) {
    std::vector<DrmClientUsage> clients;
    // One client can show up through several descriptors, in one process or in many, and must be
    // counted once. The slot is part of the key because client ids of different cards may
    // coincide.
    std::set<std::pair<std::string, std::string>> seen;
    for (const OpenFile& file : readOpenFilesUnder("/dev/dri/", roots)) {
        auto text = readFile(roots.proc / std::to_string(file.pid) / "fdinfo" / std::to_string(file.fd));
        // The process may have ended or closed the file since the listing, or its fdinfo may be
        // barred to us; such a file is skipped.
        if (!text) continue;
        auto usage = parseDrmFdinfo(*text);
        if (!usage || !seen.insert({usage->pciSlot, usage->clientId}).second) continue;
        clients.push_back(std::move(*usage));
    }
    return clients;
}

std::optional<std::set<pid_t>> readDrmClientPids(const SystemRoots& roots) {
    std::optional<std::set<pid_t>> pids;
    for (const OpenFile& file : readOpenFilesUnder("/dev/dri/", roots)) {
        const auto text = readFile(roots.proc / std::to_string(file.pid) / "fdinfo" / std::to_string(file.fd));
        if (!text) continue;
        // The set exists as soon as one fdinfo could be read. An empty set thus means that files
        // were read and none was a client's, while an absent one means that none could be read.
        if (!pids) pids.emplace();
        if (parseDrmFdinfo(*text)) pids->insert(file.pid);
    }
    return pids;
}

}  // namespace Platform
