/*
 * Collects the "gpu-core-count" values that the device tree holds for each DRM card. Card folders
 * are filtered and ordered by number, their nodes are resolved to real paths, and each chain
 * climbs from the card's node towards the tree root. A DRM folder that cannot be opened gives no
 * result, while one without usable cards gives an empty list.
 */
#include "Platform/GpuDevices.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>

#include "Platform/AtomicFile.hpp"

namespace Platform {

namespace {

// Leaves out connectors such as "card0-HDMI-A-1" and a bare "card".
bool isCardName(const std::string& name) {
    if (name.size() <= 4 || name.compare(0, 4, "card") != 0) return false;
    return std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The bytes 00 00 00 0a give 10. Four bytes of ff give -1, because the 32-bit cast keeps the sign;
// sizes other than 4 and 8 give nothing.
std::optional<std::int64_t> bigEndianCells(const std::filesystem::path& file) {
    auto bytes = readFile(file);
    if (!bytes || (bytes->size() != 4 && bytes->size() != 8)) return std::nullopt;
    std::uint64_t value = 0;
    for (unsigned char byte : *bytes) value = (value << 8) | byte;
    if (bytes->size() == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return static_cast<std::int64_t>(value);
}

}  // namespace

std::optional<std::vector<GpuPropertyChain>> readGpuCoreCountChains(const SystemRoots& roots) {
    std::error_code error;
    std::filesystem::directory_iterator it(roots.sys / "class/drm", error);
    if (error) return std::nullopt;
    std::vector<std::pair<int, std::filesystem::path>> cards;
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        int number = 0;
        if (!isCardName(name)) continue;
        auto [end, ec] = std::from_chars(name.data() + 4, name.data() + name.size(), number);
        if (ec == std::errc() && end == name.data() + name.size()) cards.emplace_back(number, entry.path());
    }
    // Numbers are compared before paths, so card2 comes before card10.
    std::sort(cards.begin(), cards.end());

    const std::filesystem::path treeRoot =
        std::filesystem::weakly_canonical(roots.sys / "firmware/devicetree/base", error);
    std::vector<GpuPropertyChain> chains;
    for (const auto& [number, card] : cards) {
        std::filesystem::path node = std::filesystem::canonical(card / "device/of_node", error);
        if (error) {
            error.clear();
            continue;
        }
        GpuPropertyChain chain;
        for (;;) {
            // A level without the property still adds an empty entry, so an index in the chain is
            // the distance from the card's node.
            chain.push_back(bigEndianCells(node / "gpu-core-count"));
            if (node == treeRoot || !node.has_relative_path() || node.parent_path() == node) break;
            auto relative = node.lexically_relative(treeRoot);
            // A node outside the tree ends its chain here instead of climbing through unrelated
            // folders.
            if (relative.empty() || *relative.begin() == "..") break;
            node = node.parent_path();
        }
        chains.push_back(std::move(chain));
    }
    return chains;
}

}  // namespace Platform
