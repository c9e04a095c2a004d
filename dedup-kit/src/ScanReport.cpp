/*
 * Works out how much space each duplicate group and a whole scan can give back, and stores scan
 * results as JSON. A group is a list of clusters, and the files within one cluster count as
 * sharing storage already. The order carries meaning: the first path of the first cluster is the
 * keeper, and only later clusters count as reclaimable. Saving and loading go through the to_json
 * and from_json pairs, which keep that order.
 */
#include "DedupKit/ScanReport.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "PathJson.hpp"
#include "Platform/AtomicFile.hpp"

namespace DedupKit {

std::vector<std::string> DuplicateGroup::files() const {
    std::vector<std::string> out;
    for (const auto& c : clusters) out.insert(out.end(), c.begin(), c.end());
    return out;
}

std::string DuplicateGroup::keeper() const {
    if (clusters.empty() || clusters.front().empty()) return {};
    return clusters.front().front();
}

// Cluster 0 holds the keeper and frees nothing, as does an index past the end. The per-cluster
// figures count only when there is one for each cluster; otherwise a cluster is taken to free one
// whole file size, however many paths it has.
std::int64_t DuplicateGroup::freedBy(std::size_t index) const {
    if (index == 0 || index >= clusters.size()) return 0;
    return freed.size() == clusters.size() ? freed[index] : size;
}

bool DuplicateGroup::estimatedBy(std::size_t index) const {
    if (index == 0 || index >= clusters.size()) return false;
    return estimatedFreed.size() == clusters.size() ? estimatedFreed[index] : estimated;
}

std::int64_t DuplicateGroup::reclaimableBytes() const {
    std::int64_t sum = 0;
    for (std::size_t c = 1; c < clusters.size(); ++c) sum += freedBy(c);
    return sum;
}

// Each cluster needs one stored copy, so its other files are what sharing saves already. With size
// 100 and clusters {a, b} and {c}, that is 100 * (3 - 2) = 100.
std::int64_t DuplicateGroup::alreadySharedBytes() const {
    std::int64_t count = 0;
    for (const auto& c : clusters) count += static_cast<std::int64_t>(c.size());
    return size * (count - static_cast<std::int64_t>(clusters.size()));
}

std::vector<DuplicateGroup> ScanReport::actionable() const {
    std::vector<DuplicateGroup> out;
    for (const auto& g : groups)
        if (g.reclaimableBytes() > 0) out.push_back(g);
    // Largest gain first; the stable sort keeps groups of equal gain in scan order.
    std::stable_sort(out.begin(), out.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        return a.reclaimableBytes() > b.reclaimableBytes();
    });
    return out;
}

std::int64_t ScanReport::reclaimableBytes() const {
    std::int64_t sum = 0;
    for (const auto& g : groups) sum += g.reclaimableBytes();
    return sum;
}

std::int64_t ScanReport::alreadySharedBytes() const {
    std::int64_t sum = 0;
    for (const auto& g : groups) sum += g.alreadySharedBytes();
    return sum;
}

void to_json(nlohmann::json& j, const DuplicateGroup& g) {
    nlohmann::json clusters = nlohmann::json::array();
    for (const auto& cluster : g.clusters) {
        nlohmann::json paths = nlohmann::json::array();
        for (const auto& path : cluster) paths.push_back(detail::pathJson(path));
        clusters.push_back(std::move(paths));
    }
    j = nlohmann::json{{"size", g.size}, {"clusters", std::move(clusters)}};
    // Optional keys are left out when empty or false, and from_json reads their absence as just
    // that.
    if (!g.freed.empty()) j["freed"] = g.freed;
    if (g.estimated) j["estimated"] = true;
    if (!g.estimatedFreed.empty()) j["estimatedFreed"] = g.estimatedFreed;
}

void from_json(const nlohmann::json& j, DuplicateGroup& g) {
    const auto& size = j.at("size");
    // Checked by hand because get would silently convert a fraction or a boolean to an integer.
    if (!size.is_number_integer()) throw nlohmann::json::type_error::create(302, "size is not an integer", &j);
    g.size = size.get<std::int64_t>();
    g.clusters.clear();
    for (const auto& cluster : j.at("clusters")) {
        std::vector<std::string> paths;
        for (const auto& value : cluster) {
            auto path = detail::pathFromJson(value);
            if (!path) throw nlohmann::json::type_error::create(302, "a path is neither text nor bytes", &j);
            paths.push_back(std::move(*path));
        }
        g.clusters.push_back(std::move(paths));
    }
    g.freed.clear();
    // A list of another length cannot be matched to the clusters, so it is dropped and freedBy
    // falls back to the file size.
    if (auto it = j.find("freed"); it != j.end() && it->is_array() && it->size() == g.clusters.size())
        g.freed = it->get<std::vector<std::int64_t>>();
    const auto estimated = j.find("estimated");
    g.estimated = estimated != j.end() && estimated->is_boolean() && estimated->get<bool>();
    g.estimatedFreed.clear();
    // Each element is checked first, since one that is not a boolean would make get throw and cost
    // the whole report over an optional detail.
    if (auto it = j.find("estimatedFreed"); it != j.end() && it->is_array() && it->size() == g.clusters.size() &&
                                            std::all_of(it->begin(), it->end(), [](const auto& v) { return v.is_boolean(); }))
        g.estimatedFreed = it->get<std::vector<bool>>();
}

void to_json(nlohmann::json& j, const ScanReport& r) {
    j = nlohmann::json{
        {"groups", r.groups},   {"filesScanned", r.filesScanned}, {"bytesScanned", r.bytesScanned},
        {"skipped", r.skipped}, {"withheld", r.withheld},         {"seconds", r.seconds}};
}

void from_json(const nlohmann::json& j, ScanReport& r) {
    // Only the groups are required; a missing counter reads as zero.
    r.groups = j.at("groups").get<std::vector<DuplicateGroup>>();
    r.filesScanned = j.value("filesScanned", std::int64_t{0});
    r.bytesScanned = j.value("bytesScanned", std::int64_t{0});
    r.skipped = j.value("skipped", std::int64_t{0});
    r.withheld = j.value("withheld", std::int64_t{0});
    r.seconds = j.value("seconds", 0.0);
}

void ScanReport::save(const std::filesystem::path& to) const {
    std::error_code ec;
    if (to.has_parent_path()) std::filesystem::create_directories(to.parent_path(), ec);
    std::string text;
    try {
        // The text is built in full before the target is touched, so a failed dump, as on a string
        // that is not valid UTF-8, leaves an earlier report in place.
        text = nlohmann::json(*this).dump();
    } catch (const nlohmann::json::exception&) {
        return;
    }
    (void)Platform::writeFileAtomically(to, text);
}

std::optional<ScanReport> ScanReport::load(const std::filesystem::path& from) {
    auto text = Platform::readFile(from);
    if (!text) return std::nullopt;
    try {
        // Malformed text, a missing key and a wrong type all throw kinds of this one exception, so
        // each yields no report rather than a partial one.
        return nlohmann::json::parse(*text).get<ScanReport>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace DedupKit
