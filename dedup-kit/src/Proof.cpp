/*
 * Looks at a group of files afresh, several at a time, and records for each whether it is there,
 * its full hash and a key for its storage. The `GroupCheck` methods then draw their answers from
 * those records without reading the disk again.
 */
#include "DedupKit/Proof.hpp"

#include <mutex>
#include <set>

#include "DedupKit/FileSystem.hpp"
#include "DedupKit/Scanner.hpp"

namespace DedupKit {

bool GroupCheck::allIdentical() const {
    // Two absent hashes compare equal, so the first must be present before the others are compared
    // with it.
    if (files.empty() || !files.front().sha256) return false;
    for (const auto& f : files)
        if (!f.exists || f.sha256 != files.front().sha256) return false;
    return true;
}

std::int64_t GroupCheck::missing() const {
    std::int64_t n = 0;
    for (const auto& f : files) n += f.exists ? 0 : 1;
    return n;
}

std::int64_t GroupCheck::storedCopies() const {
    std::set<std::string> distinct;
    // Files without a storage key are left out of the count.
    for (const auto& f : files)
        if (f.storage) distinct.insert(*f.storage);
    return static_cast<std::int64_t>(distinct.size());
}

GroupCheck Proof::check(const std::vector<std::string>& paths, std::int64_t size) {
    std::vector<GroupCheck::File> slots(paths.size());
    std::mutex lock;
    concurrentPerform(paths.size(), [&](std::size_t i) {
        GroupCheck::File f;
        f.path = paths[i];
        auto st = FileSystem::stat(paths[i]);
        // A file whose size has changed counts as missing and is not hashed.
        if (st && st->size == size) {
            f.exists = true;
            f.sha256 = Scanner::fullHash(paths[i]);
            f.storage = FileSystem::storageKey(paths[i], size);
        }
        std::lock_guard guard(lock);
        slots[i] = std::move(f);
    });
    return GroupCheck{std::move(slots)};
}

}  // namespace DedupKit
