// Opens the user's model files to read their headers: looking into them is this scanner's job.
#include "AICleanKit/AIModelScanner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <set>

#include "BaseKit/PathContainment.hpp"
#include "DiskAnalyzerKit/ConcurrentPerform.hpp"
#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "FullCleanerKit/KeptUserData.hpp"
#include "Platform/BoundedFile.hpp"
#include "Platform/FolderListing.hpp"

namespace AICleanKit {

namespace fs = std::filesystem;

namespace {

// Upper case digits are refused along with every other character. A text that passes has no slash
// or dot, so a name built from it stays a plain file name inside the blobs folder.
bool isHex64(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Turns an entry's digest into the file name of its blob: "sha256:" followed by 64 digits becomes
// "sha256-" followed by the same 64. The prefix is 7 characters long, hence substr(7). Anything
// else gives nullopt, which the caller treats as an unreadable manifest.
std::optional<std::string> blobName(const nlohmann::json& entry) {
    if (!entry.is_object()) return std::nullopt;
    const auto digest = entry.find("digest");
    if (digest == entry.end() || !digest->is_string()) return std::nullopt;
    const std::string text = digest->get<std::string>();
    if (text.rfind("sha256:", 0) != 0 || !isHex64(std::string_view(text).substr(7))) return std::nullopt;
    return "sha256-" + text.substr(7);
}

// The rule's folders that exist, $XDG_CACHE_HOME included.
std::vector<fs::path> existingFolders(const Platform::HomeLayout& layout, const std::string& relative) {
    std::vector<fs::path> out;
    for (const fs::path& place : FullCleanerKit::modelFolderCandidates(layout, relative)) {
        struct stat info {};
        // lstat does not follow links, so a link whose target is missing is still returned here.
        if (::lstat(place.c_str(), &info) == 0) out.push_back(place);
    }
    return out;
}

// Compares the end of the rule's path, so with last as "/blobs" a path such as "x/models/blobs"
// matches. The length test comes first because the subtraction after it would wrap around for a
// shorter path.
bool isOllamaRule(const AIModelRule& rule, std::string_view last) {
    return rule.tool == "Ollama" && rule.relativePath.size() >= last.size() &&
           rule.relativePath.compare(rule.relativePath.size() - last.size(), last.size(), last) == 0;
}

}  // namespace

// Gives the path of something that cannot be read, or nullopt when none was found. A missing path,
// a link or a special file also gives nullopt. For a folder it is the first unreadable finding, or
// the folder itself when the walk could not be completed.
std::optional<std::string> unreadablePart(const FullCleanerKit::KeptUserData& kept, const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    if (S_ISREG(info.st_mode)) {
        if (FullCleanerKit::classifyFile(path) == FullCleanerKit::UserDataKind::unreadable) return path.string();
        return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode)) return std::nullopt;
    const FullCleanerKit::Survey found = kept.survey(path, false);
    for (const FullCleanerKit::Finding& f : found.kept)
        if (f.kind == FullCleanerKit::UserDataKind::unreadable) return f.path;
    if (!found.usage.isComplete()) return path.string();
    return std::nullopt;
}

// All or nothing: a single entry without a usable digest rejects the manifest, since a partial
// list would make a blob that is in use look unused. config may be absent or null, but layers must
// be an array, even if an empty one.
std::optional<std::vector<std::string>> parseOllamaManifest(std::string_view json) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    std::vector<std::string> out;
    if (const auto config = doc.find("config"); config != doc.end() && !config->is_null()) {
        const auto name = blobName(*config);
        if (!name) return std::nullopt;
        out.push_back(*name);
    }
    const auto layers = doc.find("layers");
    if (layers == doc.end() || !layers->is_array()) return std::nullopt;
    for (const auto& layer : *layers) {
        const auto name = blobName(layer);
        if (!name) return std::nullopt;
        // A blob named twice in one manifest is kept once. The scan counts users by adding one per
        // listed blob, so a duplicate would look like a second model and the blob would not go
        // with its own.
        if (std::find(out.begin(), out.end(), *name) == out.end()) out.push_back(*name);
    }
    return out;
}

// Builds the name shown for a manifest from its path below the manifests folder.
// "registry.ollama.ai/library/foo/8b" becomes "foo:8b", while "registry.ollama.ai/someone/foo/8b"
// keeps its full prefix before ":8b". A path of a single part is returned unchanged.
std::string ollamaModelName(const fs::path& relative) {
    std::vector<std::string> parts;
    for (const auto& part : relative) parts.push_back(part.string());
    if (parts.size() < 2) return relative.string();
    std::string model;
    const std::size_t first = (parts.size() == 4 && parts[0] == "registry.ollama.ai" && parts[1] == "library") ? 2 : 0;
    for (std::size_t i = first; i + 1 < parts.size(); ++i) model += (model.empty() ? "" : "/") + parts[i];
    return model + ":" + parts.back();
}

// Returns the manifests that could be parsed, sorted by name. allRead and unreadable may be null.
// A caller that decides whether a blob is unused must look at allRead, because a manifest that
// failed to parse may name any blob.
std::vector<OllamaManifest> readOllamaManifests(const fs::path& manifests, const fs::path& blobs, bool* allRead,
                                                std::vector<fs::path>* unreadable) {
    std::vector<OllamaManifest> out;
    bool complete = true;
    std::error_code ec;
    // Manifests live at host/namespace/model/tag; nothing deeper is looked at. A folder
    // that cannot be listed may hold manifests too, so it makes the listing incomplete.
    auto it = fs::recursive_directory_iterator(manifests, ec);
    // A missing folder is a complete answer with no models, unlike a folder that exists but cannot
    // be opened.
    if (ec == std::errc::no_such_file_or_directory) {
        if (allRead) *allRead = true;
        return out;
    }
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Depth starts at 0 for direct children, so the tag in host/namespace/model/tag is at
        // depth 3. Entries beyond depth 5 are passed over and do not make the listing incomplete.
        if (it.depth() > 5) {
            it.disable_recursion_pending();
            continue;
        }
        // Hidden entries are skipped, and a hidden folder is not entered. They do not count as
        // unreadable.
        if (it->path().filename().string().front() == '.') {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code typeError;
        const auto status = it->symlink_status(typeError);
        if (typeError) {
            complete = false;
            if (unreadable) unreadable->push_back(it->path());
            continue;
        }
        if (fs::is_directory(status)) continue;
        // The status was taken without following links, so a link is no regular file here. It gets
        // no data and ends up as unreadable below, as does a file that cannot be read within the
        // size limit.
        const auto data = fs::is_regular_file(status) ? Platform::readBoundedFile(it->path(), ollamaManifestSizeLimit, Platform::LastLink::refuse) : std::nullopt;
        const auto names = data ? parseOllamaManifest(*data) : std::nullopt;
        if (!names) {
            complete = false;
            if (unreadable) unreadable->push_back(it->path());
            continue;
        }
        OllamaManifest manifest{it->path(), ollamaModelName(it->path().lexically_relative(manifests)), {}};
        for (const std::string& name : *names) manifest.blobs.push_back(blobs / name);
        out.push_back(std::move(manifest));
    }
    // Reached when the folder could not be opened or when the walk broke off. The iterator no
    // longer tells where that happened, so the manifests folder itself is reported.
    if (ec) {
        complete = false;
        if (unreadable) unreadable->push_back(manifests);
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    if (allRead) *allRead = complete;
    return out;
}

// Reads the manifests anew and answers index by index: true means that no manifest names the blob.
// If any manifest could not be read, all answers are false; if there is no manifests folder, all
// are true. Paths are compared as normalized text, so the blobs must be spelled under the same
// ollamaModels path.
std::vector<bool> ollamaBlobsFreeToMove(const fs::path& ollamaModels, const std::vector<fs::path>& blobs) {
    std::vector<bool> free(blobs.size(), false);
    const fs::path blobFolder = ollamaModels / "blobs";
    bool allRead = false;
    const auto models = readOllamaManifests(ollamaModels / "manifests", blobFolder, &allRead);
    if (!allRead) return free;
    std::set<std::string> named;
    for (const auto& m : models)
        for (const auto& b : m.blobs) named.insert(b.lexically_normal().native());
    for (std::size_t i = 0; i < blobs.size(); ++i) free[i] = !named.count(blobs[i].lexically_normal().native());
    return free;
}

// Gathers candidates rule by rule, then sizes them and turns them into items. A path belongs to
// the first candidate that claims it, so the order of the rules affects the result.
std::vector<AIModelItem> AIModelScanner::scan() const {
    struct Candidate {
        // Never empty once the candidate is listed: the first path becomes the item's own, the
        // others its companions.
        std::vector<fs::path> paths;
        const AIModelRule* rule;
        std::string name;
        fs::path ollamaModels = {};
        // When not empty, the row is shown whatever its size but is not preselected.
        BaseKit::Sentence heldBack = {};
        // Sized by the walk that found the weights in it.
        std::optional<DiskAnalyzerKit::FastDiskUsage::Usage> usage = {};
    };
    std::vector<Candidate> candidates;
    std::set<fs::path> claimed;
    const std::vector<fs::path> places = FullCleanerKit::modelFolderPlaces(layout);
    const FullCleanerKit::KeptUserData kept(layout);
    // Claiming is also what records the path, so in a combined condition it has to come last;
    // otherwise a path would be taken by a candidate that then does not use it.
    auto claim = [&](const fs::path& path) { return claimed.insert(path.lexically_normal()).second; };
    // A blob that cannot be read is listed on its own, held back with that reason; the
    // others are the one row of unused blobs.
    std::vector<Candidate> unreadableBlobs;
    auto addUnusedBlob = [&](Candidate& unused, const fs::path& blob) {
        if (const auto bad = unreadablePart(kept, blob)) {
            Candidate c{{blob}, unused.rule, blob.filename().string(), unused.ollamaModels,
                        FullCleanerKit::keptReason(FullCleanerKit::UserDataKind::unreadable, *bad)};
            unreadableBlobs.push_back(std::move(c));
            return;
        }
        unused.paths.push_back(blob);
    };

    for (const AIModelRule& rule : rules) {
        // Ollama keeps each model as a manifest naming shared blobs: a model is its
        // manifest plus the blobs no other model uses, so removing one never breaks another.
        if (isOllamaRule(rule, "/blobs")) {
            // A blobs folder without manifests: nothing uses any of them.
            for (const fs::path& blobs : existingFolders(layout, rule.relativePath)) {
                // The manifests branch claims the blobs folder beside it, so only a folder it did
                // not handle gets past this line. This requires the manifests rule to come before
                // the blobs rule; in the other order the blobs of living models would be listed
                // here as unused.
                if (!claim(blobs)) continue;
                Candidate unused{{}, &rule, unusedBlobsName, blobs.parent_path()};
                for (const fs::path& blob : Platform::listFolderEntries(blobs))
                    if (claim(blob)) addUnusedBlob(unused, blob);
                if (!unused.paths.empty()) candidates.push_back(std::move(unused));
            }
            continue;
        }
        if (isOllamaRule(rule, "/manifests")) {
            for (const fs::path& manifests : existingFolders(layout, rule.relativePath)) {
                const fs::path blobs = manifests.parent_path() / "blobs";
                if (!claim(manifests)) continue;
                bool allRead = false;
                std::vector<fs::path> unreadable;
                const auto models = readOllamaManifests(manifests, blobs, &allRead, &unreadable);
                // Counts how many models name each blob. If two models share blob A and only one
                // names B, then B goes with its model, while A joins neither and is not listed as
                // unused either.
                std::map<fs::path, int> users;
                for (const auto& m : models)
                    for (const auto& b : m.blobs) users[b] += 1;
                // A manifest that could not be read may name any blob: then no blob is
                // known to belong to one model only, and none is known to be unused. The
                // models still show, each with the reason its blobs stay.
                for (const auto& m : models) {
                    Candidate c{{m.path}, &rule, m.name, manifests.parent_path()};
                    if (!allRead)
                        c.heldBack = BaseKit::RunTimeText::marked(
                            "Blobs kept: another Ollama manifest cannot be read");
                    for (const auto& b : m.blobs)
                        if (allRead && users[b] == 1 && claim(b)) c.paths.push_back(b);
                    // What cannot be read cannot be told from what the manifest names: the
                    // model stays, and says why.
                    if (c.heldBack.empty())
                        for (const fs::path& path : c.paths)
                            if (const auto bad = unreadablePart(kept, path)) {
                                c.heldBack = FullCleanerKit::keptReason(FullCleanerKit::UserDataKind::unreadable, *bad);
                                break;
                            }
                    candidates.push_back(std::move(c));
                }
                for (const fs::path& bad : unreadable)
                    candidates.push_back(
                        {{bad},
                         &rule,
                         ollamaModelName(bad.lexically_relative(manifests)),
                         manifests.parent_path(),
                         BaseKit::RunTimeText::marked("Manifest cannot be read: its blobs are kept")});
                // Blobs that no model names are left over from removed or interrupted pulls.
                Candidate unused{{}, &rule, unusedBlobsName, manifests.parent_path()};
                if (allRead)
                    for (const fs::path& blob : Platform::listFolderEntries(blobs))
                        if (!users.count(blob) && claim(blob)) addUnusedBlob(unused, blob);
                if (!unused.paths.empty()) candidates.push_back(std::move(unused));
                // The result is ignored on purpose: the claim only marks the folder as handled for
                // a later blobs rule.
                claim(blobs);
            }
            continue;
        }
        // Only weights are listed: a file the classifier knows as weights, or a folder
        // holding weights and nothing else of the user's (a model's snapshot with its
        // configuration). A database or a document beside the models is never offered.
        std::vector<Candidate> pending;
        for (const fs::path& folder : existingFolders(layout, rule.relativePath)) {
            std::error_code ec;
            // Unlike the lstat before it, this follows links, so a link to nothing is dropped
            // here.
            if (!fs::exists(folder, ec)) continue;
            if (rule.perChild) {
                for (const fs::path& entry : Platform::listFolderEntries(folder)) {
                    // A folder another rule lists child by child is no model of its own.
                    const std::string normal = BaseKit::standardizedPath(entry);
                    if (std::any_of(places.begin(), places.end(), [&](const fs::path& place) {
                            return BaseKit::isSameOrInside(place.native(), normal);
                        }))
                        continue;
                    if (claim(entry)) pending.push_back({{entry}, &rule, entry.filename().string()});
                }
            } else if (claim(folder)) {
                pending.push_back({{folder}, &rule, rule.relativePath});
            }
        }
        // Sized in advance so that each parallel call writes to its own element and no lock is
        // needed. Index i matches pending[i], so pending must not change until the loop below is
        // done.
        std::vector<FullCleanerKit::Survey> surveys(pending.size());
        DiskAnalyzerKit::concurrentPerform(pending.size(), [&](std::size_t i) {
            surveys[i] = kept.survey(pending[i].paths.front(), pending.size() < 4);
        });
        for (std::size_t i = 0; i < pending.size(); ++i) {
            const auto& found = surveys[i].kept;
            const bool weights = std::any_of(found.begin(), found.end(), [](const FullCleanerKit::Finding& f) {
                return f.kind == FullCleanerKit::UserDataKind::weights;
            });
            // all_of is also true for an empty list, so this alone would accept a folder in which
            // nothing was found. That is why the test further down asks for both.
            const bool onlyWeights = std::all_of(found.begin(), found.end(), [](const FullCleanerKit::Finding& f) {
                return f.kind == FullCleanerKit::UserDataKind::weights;
            });
            // What cannot be read may be a model or anything else: it is listed, held
            // back with that reason, and never moved from here.
            const auto unreadable = std::find_if(found.begin(), found.end(), [](const FullCleanerKit::Finding& f) {
                return f.kind == FullCleanerKit::UserDataKind::unreadable;
            });
            // This has to come before the weights test: an unreadable finding is not weights, so
            // the row would otherwise be dropped without a word.
            if (unreadable != found.end() || !surveys[i].usage.isComplete()) {
                pending[i].heldBack = FullCleanerKit::keptReason(
                    FullCleanerKit::UserDataKind::unreadable,
                    unreadable != found.end() ? unreadable->path : pending[i].paths.front().string());
                pending[i].usage = surveys[i].usage;
                candidates.push_back(std::move(pending[i]));
                continue;
            }
            if (!weights || !onlyWeights) continue;
            // Keeping the size from the survey spares this candidate a second walk below.
            pending[i].usage = surveys[i].usage;
            candidates.push_back(std::move(pending[i]));
        }
    }

    // Added before the sizing step, since these candidates carry no usage yet.
    for (Candidate& c : unreadableBlobs) candidates.push_back(std::move(c));
    std::vector<fs::path> urls;
    // Flattens the paths of the candidates without a size, so that one call can measure them all.
    for (const Candidate& c : candidates)
        if (!c.usage) urls.insert(urls.end(), c.paths.begin(), c.paths.end());
    const auto usages = FullCleanerKit::freedByMovingAll(urls);

    std::vector<AIModelItem> items;
    // Runs through usages in the order urls was filled, so the loop must visit the candidates in
    // the same order and skip the same ones. With candidates of two paths, an already sized one
    // and three paths, the first takes entries 0 and 1 and the last takes 2 to 4.
    std::size_t at = 0;
    for (const Candidate& c : candidates) {
        DiskAnalyzerKit::FastDiskUsage::Usage total;
        if (c.usage)
            total = *c.usage;
        else
            for (std::size_t i = 0; i < c.paths.size() && at < usages.size(); ++i) total.fold(usages[at++]);
        // The minimum size applies to the total of all paths of a candidate, and a held back one
        // is listed even below it, so that its reason is seen.
        if (total.bytes < c.rule->minSizeBytes && c.heldBack.empty()) continue;
        // Preselection needs both a provenance that allows it and no reason to hold the model
        // back.
        AIModelItem item = AIModelItem::make(c.paths.front(), c.rule->tool, c.name, c.rule->provenance, total.bytes,
                                             total.newest, isSafeToPreselect(c.rule->provenance) && c.heldBack.empty());
        item.companions.assign(c.paths.begin() + 1, c.paths.end());
        item.ollamaModels = c.ollamaModels;
        item.heldBack = c.heldBack;
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace AICleanKit
