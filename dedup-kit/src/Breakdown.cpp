/*
 * Turns a scan report into what a person can browse and choose from. The constructor keeps the
 * actionable groups and makes one `Copy` for each cluster that would be folded into a keeper;
 * `byKind` and `tree` then sum up a selection of those copies, and `groupsToFold` turns a
 * selection back into groups for the share. The search methods work on group numbers instead,
 * which are positions in `groups`. Copies carry the same numbers, so `groups` must keep its order
 * once the copies are made.
 */
#include "DedupKit/Breakdown.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "BaseKit/PathContainment.hpp"
#include "DedupKit/Scanner.hpp"

namespace DedupKit {
namespace {

// Empty pieces are dropped, so "/a//b/" gives "a" and "b", and "/" gives nothing.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string lower(std::string s) {
    // `std::tolower` is undefined for negative values, hence the unsigned parameter for bytes
    // above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string lastName(const std::string& path) {
    auto parts = components(path);
    return parts.empty() ? std::string{} : parts.back();
}

}  // namespace

const std::vector<Kind>& allKinds() {
    static const std::vector<Kind> kinds{Kind::node,   Kind::python,   Kind::build,     Kind::apps,  Kind::images,
                                         Kind::video, Kind::audio, Kind::archives, Kind::documents, Kind::other};
    return kinds;
}

std::string rawValue(Kind kind) {
    switch (kind) {
        case Kind::node: return "Node packages";
        case Kind::python: return "Python packages";
        case Kind::build: return "Build files";
        case Kind::apps: return "Apps";
        case Kind::images: return "Images";
        case Kind::video: return "Videos";
        case Kind::audio: return "Audio";
        case Kind::archives: return "Archives";
        case Kind::documents: return "Documents";
        case Kind::other: return "Other";
    }
    return "Other";
}

// Compares the exact text, case included, so the names in `rawValue` must stay distinct: the first
// match wins.
std::optional<Kind> kindFromRaw(const std::string& raw) {
    for (Kind k : allKinds())
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}

// The first rule that matches decides, and folder names come before the extension:
// "/p/build/node_modules/a.png" is a Node package, neither a build file nor an image. The folder
// names are matched with case, the extension without.
Kind kindOf(const std::string& path) {
    static const std::unordered_set<std::string> kNode{"node_modules", "_npx", ".pnpm-store", ".bun"};
    static const std::unordered_set<std::string> kPython{"site-packages", ".venv", "venv",     "uv",  ".conda",
                                                         "conda",         ".pyenv", "__pycache__", "pip"};
    static const std::unordered_set<std::string> kBuild{
        ".next", "DerivedData", ".build", "target", ".gradle", "PlayerDataCache", "ScriptAssemblies",
        "Bee",   "ShaderCache", "Artifacts", "build", "dist", ".turbo", ".parcel-cache"};
    const auto parts = components(path);
    auto any = [&](const auto& pred) { return std::any_of(parts.begin(), parts.end(), pred); };
    if (any([&](const std::string& p) { return kNode.count(p) > 0; })) return Kind::node;
    if (any([&](const std::string& p) { return kPython.count(p) > 0; })) return Kind::python;
    // Tested before the build folders, so that an app inside "build" or "DerivedData" counts as an
    // app.
    if (any([](const std::string& p) { return p.size() >= 4 && p.compare(p.size() - 4, 4, ".app") == 0; }))
        return Kind::apps;
    if (any([&](const std::string& p) { return kBuild.count(p) > 0; })) return Kind::build;
    const std::string name = parts.empty() ? std::string{} : parts.back();
    const auto dot = name.find_last_of('.');
    // A leading dot marks a hidden file, not an extension: ".png" has none, while "a.tar.gz" has
    // "gz".
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string{} : lower(name.substr(dot + 1));
    static const std::vector<std::pair<Kind, std::unordered_set<std::string>>> kTable{
        {Kind::images, {"jpg", "jpeg", "png", "heic", "gif", "webp", "tif", "tiff", "dng", "cr2", "cr3", "nef", "arw",
                        "raf", "psd", "exr", "hdr", "avif", "svg"}},
        {Kind::video, {"mp4", "mov", "m4v", "mkv", "avi", "webm", "mts", "prores"}},
        {Kind::audio, {"mp3", "wav", "m4a", "aac", "flac", "aiff", "aif", "ogg", "opus", "caf"}},
        {Kind::archives,
         {"zip", "dmg", "pkg", "tar", "gz", "tgz", "7z", "rar", "iso", "xip", "xz", "zst", "bz2", "whl"}},
        {Kind::documents,
         {"pdf", "doc", "docx", "key", "pages", "numbers", "ppt", "pptx", "xls", "xlsx", "epub", "rtf"}},
    };
    for (const auto& [kind, exts] : kTable)
        if (exts.count(ext)) return kind;
    return Kind::other;
}

Breakdown::Breakdown(const ScanReport& report, const std::string& folder)
    : groups(report.actionable()), root(Scanner::resolve(folder)) {
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const auto& clusters = groups[g].clusters;
        // Starts at 1 because cluster 0 holds the keeper, which is not folded. Each later cluster
        // is represented by its first path, and `groupsToFold` finds the cluster again by that
        // same path.
        for (std::size_t c = 1; c < clusters.size(); ++c) {
            if (clusters[c].empty()) continue;
            const std::string& path = clusters[c].front();
            copies.push_back(Copy{static_cast<std::int64_t>(copies.size()), static_cast<std::int64_t>(g), path,
                                  groups[g].size, kindOf(path), groups[g].freedBy(c)});
            // The paths of a cluster already share storage, so they make one copy that stands for
            // several files.
            copies.back().files = static_cast<std::int64_t>(clusters[c].size());
            copies.back().estimated = groups[g].estimatedBy(c);
        }
    }
}

std::vector<std::pair<Kind, std::int64_t>> Breakdown::byKind(const std::vector<Copy>& selection) {
    std::map<Kind, std::int64_t> sums;
    for (const auto& c : selection) sums[c.kind] += c.freed;
    std::vector<std::pair<Kind, std::int64_t>> out(sums.begin(), sums.end());
    // Kinds with equal sums stay in the order of the enum, which the map gave them.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

std::string Breakdown::relative(const std::string& path) const {
    if (root.empty() || !BaseKit::isInside(path, root)) return path;
    // A root of "/" already ends in the separator; any other root needs one more character cut, so
    // "/data/a/b" below "/data" becomes "a/b".
    return path.substr(root.back() == '/' ? root.size() : root.size() + 1);
}

// Folds chains of single folders into one node, then sorts by bytes. A child whose only subfolder
// has the same bytes adds nothing of its own, so "a" holding just "b" becomes "a/b". The merged
// node keeps the path of the outer folder, and the node `finish` is called on is never merged
// itself.
void FolderNode::finish() {
    for (auto& child : children) {
        while (child->children.size() == 1 && child->children.front()->bytes == child->bytes) {
            // This copy of the pointer keeps the grandchild alive: replacing `child->children`
            // below drops the list that held it.
            auto grandchild = child->children.front();
            child->name += "/" + grandchild->name;
            child->children = std::move(grandchild->children);
            child->index = std::move(grandchild->index);
        }
        // Runs after the merging, so it descends into the children taken over from the end of the
        // chain.
        child->finish();
    }
    std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return a->bytes > b->bytes; });
    // The index only serves the lookup by name while `tree` builds the nodes.
    index.clear();
}

// Adds each copy to every folder on its way down from the root. With root "/r", a copy "/r/a/b/f"
// that frees 10 adds 10 to the top, to "a" and to "b"; `finish` then shows the last two as "a/b"
// if nothing else lies in "a".
std::shared_ptr<FolderNode> Breakdown::tree(const std::vector<Copy>& selection) const {
    auto top = std::make_shared<FolderNode>();
    top->path = root;
    top->name = lastName(root);
    for (const auto& copy : selection) {
        auto parts = components(relative(copy.path));
        top->bytes += copy.freed;
        top->copies += 1;
        FolderNode* node = top.get();
        // Stops before the last part, the file name, which gets no node.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            auto& slot = node->index[parts[i]];
            if (!slot) {
                slot = std::make_shared<FolderNode>();
                slot->path = node->path + "/" + parts[i];
                slot->name = parts[i];
                node->children.push_back(slot);
            }
            slot->bytes += copy.freed;
            slot->copies += 1;
            node = slot.get();
        }
    }
    // Merging compares byte sums, so it has to wait until every copy has been added.
    top->finish();
    return top;
}

// Builds reduced groups with the keeper's cluster first, followed by the chosen clusters in their
// old order. The ordered map returns the groups in the order of `groups`, whatever the order of
// the selection.
std::vector<DuplicateGroup> Breakdown::groupsToFold(const std::vector<Copy>& selection) const {
    std::map<std::int64_t, std::set<std::string>> chosen;
    for (const auto& c : selection) chosen[c.group].insert(c.path);
    std::vector<DuplicateGroup> out;
    for (const auto& [g, paths] : chosen) {
        if (g < 0 || g >= static_cast<std::int64_t>(groups.size())) continue;
        const auto& source = groups[static_cast<std::size_t>(g)];
        if (source.clusters.empty()) continue;
        DuplicateGroup result{source.size, {source.clusters.front()}, {}};
        // The page cache marks go along, so that the share still knows which pages to let go of
        // afterwards.
        result.pagesCached = source.pagesCached;
        result.cachedBefore = source.cachedBefore;
        // The first entry belongs to the keeper's cluster, which frees nothing; both lists must
        // stay parallel to `result.clusters`.
        std::vector<std::int64_t> freed{0};
        std::vector<bool> estimated{false};
        for (std::size_t c = 1; c < source.clusters.size(); ++c)
            if (!source.clusters[c].empty() && paths.count(source.clusters[c].front())) {
                result.clusters.push_back(source.clusters[c]);
                freed.push_back(source.freedBy(c));
                estimated.push_back(source.estimatedBy(c));
                // Only chosen clusters count here, so a group loses its estimate mark when the
                // estimated clusters were left out.
                result.estimated |= estimated.back();
            }
        // Figures are handed on only if the source had one for each cluster. Otherwise the list
        // stays empty, which keeps its meaning of "not known".
        if (source.freed.size() == source.clusters.size()) result.freed = std::move(freed);
        if (source.estimatedFreed.size() == source.clusters.size()) result.estimatedFreed = std::move(estimated);
        out.push_back(std::move(result));
    }
    return out;
}

// Lists the groups with at least one file inside the folder, the keeper included. An absent
// `visible` means no filter, whereas an empty set lets nothing through.
std::vector<std::int64_t> Breakdown::groupsIn(const std::string& folder,
                                              const std::optional<std::set<std::int64_t>>& visible) const {
    std::vector<std::int64_t> out;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const auto index = static_cast<std::int64_t>(g);
        if (visible && !visible->count(index)) continue;
        for (const auto& f : groups[g].files())
            if (BaseKit::isInside(f, folder)) {
                out.push_back(index);
                break;
            }
    }
    return out;
}

// Orders names as people read them: digit runs compare by value and letters without case, so
// "file9" comes before "File10". Names that tie on all of that, such as "a01" and "a1", are
// settled by their bytes, so only identical names compare as equal, as sorting needs.
bool Breakdown::naturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const unsigned char ca = a[i], cb = b[j];
        if (std::isdigit(ca) && std::isdigit(cb)) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
            // For a run of zeros the search gives npos, which `std::min` cuts to the length: "000"
            // becomes empty and equals "0".
            na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
            nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
            // Without leading zeros the longer number is the larger one, and equal lengths compare
            // digit by digit. Nothing is converted, so no run of digits can overflow.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ei;
            j = ej;
            continue;
        }
        const int la = std::tolower(ca), lb = std::tolower(cb);
        if (la != lb) return la < lb;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
    return a < b;
}

// The text is trimmed and matched without case against the whole path of each file, so folder
// names match too; blank text keeps every group. The numbers in `among` are used as positions in
// `groups` and must be valid ones.
std::vector<std::int64_t> Breakdown::find(const std::string& text, const std::vector<std::int64_t>& among,
                                          Sort sort) const {
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    const std::string q = first == std::string::npos ? std::string{} : lower(text.substr(first, last - first + 1));
    std::vector<std::int64_t> out;
    for (auto g : among) {
        if (q.empty()) {
            out.push_back(g);
            continue;
        }
        for (const auto& f : groups[static_cast<std::size_t>(g)].files())
            if (lower(f).find(q) != std::string::npos) {
                out.push_back(g);
                break;
            }
    }
    auto group = [&](std::int64_t g) -> const DuplicateGroup& { return groups[static_cast<std::size_t>(g)]; };
    // `Sort::saved` needs no sorting of its own: it leaves the order of `among`, which from
    // `groupsIn` is the order of `groups`, most space first. Ties in the other two sorts keep that
    // order as well.
    if (sort == Sort::copies)
        std::stable_sort(out.begin(), out.end(),
                         [&](auto a, auto b) { return group(a).files().size() > group(b).files().size(); });
    else if (sort == Sort::name)
        std::stable_sort(out.begin(), out.end(), [&](auto a, auto b) {
            return naturalLess(lastName(group(a).keeper()), lastName(group(b).keeper()));
        });
    return out;
}

// Names the top-level folders under the root that hold the group's files, each once, in order of
// first appearance. A file directly in the root gives its own name, and one outside it gives the
// first folder of its full path, such as "mnt" for "/mnt/x/f".
std::vector<std::string> Breakdown::places(const DuplicateGroup& group) const {
    std::vector<std::string> out;
    for (const auto& f : group.files()) {
        const std::string rel = relative(f);
        auto parts = components(rel);
        std::string place = parts.empty() ? rel : parts.front();
        if (std::find(out.begin(), out.end(), place) == out.end()) out.push_back(place);
    }
    return out;
}

std::string Breakdown::rawValue(Sort sort) {
    switch (sort) {
        case Sort::saved: return "Space saved";
        case Sort::copies: return "Copies";
        case Sort::name: return "Name";
    }
    return {};
}

}  // namespace DedupKit
