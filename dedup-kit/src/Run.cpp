#include "DedupKit/Run.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

#include "DedupKit/FileSystem.hpp"
#include "DedupKit/Journal.hpp"
#include "DedupKit/Reclaimer.hpp"

namespace DedupKit {

std::vector<Run> Run::all(const DedupContext& context) {
    std::vector<Run> runs;
    const auto folder = context.journalFolder();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return runs;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        const auto dot = name.find_last_of('.');
        if (dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "jsonl") names.push_back(name);
    }
    ::closedir(dir);
    for (const auto& name : names) {
        const auto url = folder / name;
        const auto entries = Journal::effective(Journal(url).entries());
        if (entries.empty()) continue;
        Run run;
        run.journal = url;
        struct stat st {};
        run.date = ::stat(url.c_str(), &st) == 0
                       ? std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)))
                       : std::chrono::system_clock::time_point::min();
        run.files = static_cast<std::int64_t>(entries.size());
        for (const auto& e : entries) run.bytes += e.freedBytes();
        runs.push_back(std::move(run));
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.date > b.date; });
    return runs;
}

void Run::recoverInterrupted(const DedupContext& context) {
    if (auto lock = RunLock::tryAcquire(context)) Safety::cleanUpInterrupted(context);
}

Run::UndoResult Run::undo(const DedupContext& context,
                          const std::function<void(std::int64_t, std::int64_t)>& progress) const {
    UndoResult result;
    const bool supportReady = context.ensurePrivateSupportFolder();
    auto lock = supportReady ? RunLock::acquire(context) : std::nullopt;
    if (!lock) {
        result.error = supportReady ? "busy" : "support folder unavailable";
        return result;
    }
    Safety::cleanUpInterrupted(context);
    Journal file(journal);
    const auto lines = file.read();
    if (!lines) {
        result.error = "journal unreadable";
        return result;
    }
    const auto entries = Journal::effective(*lines);
    const auto n = static_cast<std::int64_t>(entries.size());
    std::unordered_set<std::string> pending;
    for (const auto& e : entries) pending.insert(e.path);
    std::vector<FoldResult> kept;
    auto openFiles = std::make_shared<OpenFiles>(context.policy.checksOpenFiles);
    const Reclaimer refolder(context, std::nullopt, nullptr, {}, openFiles);

    for (std::int64_t i = 0; i < n; ++i) {
        const FoldResult& e = entries[static_cast<std::size_t>(i)];
        if (!FileSystem::stat(e.path)) {
            ++result.gone;
            pending.erase(e.path);
        } else {
            bool done = false;
            if (e.partner && !pending.count(*e.partner) && FileSystem::stat(*e.partner)) {
                // Sharing with the partner again costs no space; it is what the run found.
                if (refolder.fold(e.path, *e.partner, e.size, std::nullopt, false).outcome ==
                    FoldResult::Outcome::folded) {
                    ++result.restored;
                    pending.erase(e.path);
                    done = true;
                }
            }
            if (!done) {
                if (FileSystem::freeSpace(e.path) < e.allocated.value_or(e.size) + context.policy.undoReserveBytes) {
                    std::vector<FoldResult> remaining = kept;
                    remaining.insert(remaining.end(), entries.begin() + i, entries.end());
                    result.stoppedForSpace = true;
                    result.remaining = static_cast<std::int64_t>(remaining.size());
                    for (const auto& r : remaining) result.remainingBytes += r.freedBytes();
                    result.recordNotUpdated = !file.rewrite(remaining);
                    if (progress) progress(i + 1, n);
                    return result;
                }
                const auto unfolded = Unfolder::unfold(e.path, context, openFiles);
                if (unfolded) {
                    ++result.restored;
                    pending.erase(e.path);
                } else {
                    ++result.failed;
                    ++result.failures[unfolded.reason];
                    kept.push_back(e);
                }
            }
        }
        if (progress) progress(i + 1, n);
    }
    if (kept.empty()) {
        std::error_code ec;
        result.recordNotUpdated = !std::filesystem::remove(journal, ec) && ec;
    } else {
        result.recordNotUpdated = !file.rewrite(kept);
    }
    return result;
}

}  // namespace DedupKit
