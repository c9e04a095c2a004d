/*
 * Moves a batch of files and folders to the trash and reports, per input path and in input order,
 * either nothing for success or a sentence saying why the item stayed. The public functions differ
 * in the move condition they pass and in whether they take identities; they all end in trashWith,
 * which reads the mount table once, tries the items concurrently, then retries remaining failures
 * one by one. An empty optional means success throughout, so a present value is a failure.
 */
#include "DiskAnalyzerKit/BatchTrash.hpp"

#include <sys/stat.h>

#include <memory>
#include <mutex>

#include "DiskAnalyzerKit/ConcurrentPerform.hpp"
#include "Platform/Mounts.hpp"
#include "Platform/Trash.hpp"

namespace DiskAnalyzerKit::BatchTrash {

namespace {

namespace fs = std::filesystem;

// Uses lstat so that a symbolic link counts as the item itself, even when its target is gone.
// Every lstat failure, not just a missing name, reads as absent.
bool itemExists(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::optional<BaseKit::Sentence> trashItem(const fs::path& path,
                                           const std::optional<std::vector<Platform::MountEntry>>& mounts,
                                           const std::optional<Platform::FileIdentity>& listed,
                                           Platform::MoveCondition condition) {
    if (!path.is_absolute())
        return BaseKit::Sentence{BaseKit::RunTimeText::marked("Not an absolute path: %1"), {path.string()}};
    if (!itemExists(path))
        return BaseKit::Sentence{BaseKit::RunTimeText::marked("No such item: %1"), {path.string()}};
    // Another item at the name of the one listed is not what was confirmed: it stays.
    if (listed && Platform::identityOf(path) != listed)
        return BaseKit::Sentence{
            BaseKit::RunTimeText::marked("%1 was replaced since it was listed; nothing was moved"),
            {path.string()}};
    return Platform::moveToTrash(path, mounts, listed, condition);
}

std::vector<std::optional<BaseKit::Sentence>> trashWith(
    const std::vector<fs::path>& paths,
    const std::vector<std::optional<Platform::FileIdentity>>& identities, Platform::MoveCondition condition) {
    if (paths.empty()) return {};
    const auto listed = [&](std::size_t i) {
        // The identities may be fewer than the paths: with three paths and one identity, only
        // index 0 is checked against what was listed.
        return i < identities.size() ? identities[i] : std::optional<Platform::FileIdentity>();
    };
    // One table for the whole batch; the move itself refuses mount points and folders
    // holding one.
    const std::optional<std::vector<Platform::MountEntry>> mounts = Platform::readMounts();
    // Starts each slot as a failure, because an empty one would read as moved.
    std::vector<std::optional<BaseKit::Sentence>> results(
        paths.size(), BaseKit::Sentence(BaseKit::RunTimeText::marked("Not moved")));
    std::mutex lock;
    concurrentPerform(paths.size(), [&](std::size_t i) {
        std::optional<BaseKit::Sentence> outcome = trashItem(paths[i], mounts, listed(i), condition);
        std::lock_guard guard(lock);
        results[i] = std::move(outcome);
    });
    // Runs after the concurrent pass has returned, so it needs no lock. An item that no longer
    // exists keeps its first result; a successful retry clears the reason.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // A swapped item that was put back is not tried again: it is not what was listed.
        if (results[i] && itemExists(paths[i]) && !(listed(i) && Platform::identityOf(paths[i]) != listed(i)))
            results[i] = trashItem(paths[i], mounts, listed(i), condition);
    }
    return results;
}

}  // namespace

std::vector<std::optional<BaseKit::Sentence>> trashReporting(const std::vector<fs::path>& paths) {
    return trashReporting(paths, {});
}

std::vector<std::optional<BaseKit::Sentence>> trashReporting(
    const std::vector<fs::path>& paths,
    const std::vector<std::optional<Platform::FileIdentity>>& identities) {
    return trashWith(paths, identities, Platform::MoveCondition::none);
}

std::vector<std::optional<BaseKit::Sentence>> trashReadableReporting(
    const std::vector<fs::path>& paths,
    const std::vector<std::optional<Platform::FileIdentity>>& identities) {
    return trashWith(paths, identities, Platform::MoveCondition::readableThroughout);
}

std::vector<bool> trash(const std::vector<fs::path>& paths) {
    const std::vector<std::optional<BaseKit::Sentence>> reasons = trashReporting(paths);
    std::vector<bool> moved(reasons.size());
    // Inverts the meaning: reasons of {none, "No such item"} become {true, false}.
    for (std::size_t i = 0; i < reasons.size(); ++i) moved[i] = !reasons[i].has_value();
    return moved;
}

}  // namespace DiskAnalyzerKit::BatchTrash
