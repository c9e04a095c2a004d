#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AppManagerKit/AppManager.hpp"

namespace AppManagerKit {

struct AppManager::SizeCache {
    std::mutex mutex;
    std::map<std::filesystem::path, CacheEntry> entries;
    /// What each package's removal came to, by listing path, with the state of the
    /// package database it was asked in: good only while the database is that same file.
    struct PackagePreview {
        std::string databaseStamp;
        std::optional<std::int64_t> bytes;
        std::optional<BaseKit::Sentence> unknown;
        /// Every package the removal takes, the application's own first.
        std::vector<std::string> packages;
    };
    std::map<std::filesystem::path, PackagePreview> packages;
    /// The packages the removal of the package listed at `bundleURL` takes, as last
    /// previewed while the database at `database` is as it was then; none else.
    std::vector<std::string> removalSetOf(const std::filesystem::path& bundleURL, const std::filesystem::path& database);
    void remember(const std::filesystem::path& bundleURL, const std::filesystem::path& database, const RemovalPreview& preview);
};

}  // namespace AppManagerKit
