#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "BaseKit/Sentence.hpp"
#include "FullCleanerKit/FullCleanModel.hpp"
#include "Platform/FolderBelow.hpp"

namespace AICleanKit {

using FullCleanerKit::Uuid;
using FileDate = DiskAnalyzerKit::FileDate;

inline constexpr std::string_view version = "0.1.0";

/// What kind of data a rule finds.
enum class AICleanDataKind { cache, oldVersions, sessions, worktrees, logs };

const std::vector<AICleanDataKind>& allAICleanDataKinds();
std::string_view rawValue(AICleanDataKind kind);
/// Exact, case-sensitive inverse of `rawValue`.
std::optional<AICleanDataKind> aiCleanDataKindFromRawValue(std::string_view raw);
std::string_view displayName(AICleanDataKind kind);
/// Items of this kind are copied to the session backup folder before they leave.
bool keepsRestoreCopy(AICleanDataKind kind);

/// One place below the home folder where a tool keeps removable data.
struct AICleanRule {
    std::string tool;
    AICleanDataKind kind = AICleanDataKind::cache;
    /// macOS home-relative; resolved through Platform::HomeLayout.
    std::string relativePath;
    bool perChild = true;
    std::optional<int> retentionDays;
    /// The folder is the tool's whole home (settings, sign-in, conversations beside its
    /// caches), not a cache of its own: its children are offered, never the folder.
    bool toolHome = false;

    /// tool + "/" + kind + "/" + relativePath.
    std::string id() const;
    bool operator==(const AICleanRule&) const = default;
};

namespace AICleanRules {
/// The fixed table, in visiting order.
const std::vector<AICleanRule>& all();
/// Distinct tools of the table.
std::size_t toolCount();
inline constexpr int defaultSessionRetentionDays = 90;
}  // namespace AICleanRules

/// One removable thing a scan found.
struct AICleanItem {
    Uuid id;
    std::filesystem::path url;
    std::string tool;
    AICleanDataKind kind = AICleanDataKind::cache;
    std::string displayName;
    std::int64_t sizeBytes = 0;
    std::optional<FileDate> modificationDate;
    bool isRecommended = false;
    /// A worktree whose checkout holds changes git has not committed (or whose state
    /// could not be read): the screen warns before it goes.
    bool hasUncommittedChanges = false;
    /// A worktree holding something of the user's (a database, a sign-in file...): why
    /// the screen warns before it goes. Empty otherwise.
    BaseKit::Sentence keptNote;
    /// A worktree as the scan saw it, so the clean can tell what came since: git's
    /// report of what is not committed (absent: unreadable) and the paths of the
    /// user's data found in it.
    std::optional<std::string> scannedStatus = std::string();
    std::vector<std::string> scannedKept = {};
    /// The item itself as the scan listed it: the clean moves it only while its name
    /// still leads to it. Absent where it could not be read.
    std::optional<Platform::FileIdentity> identity = {};
    /// A known cache of which some units stay: the units this row moves, as listed (the
    /// cache's folder itself stays); empty where the row's url goes whole.
    std::vector<FullCleanerKit::CacheUnit> units = {};
    /// How many rows beside this one keep units of the same cache.
    std::size_t unitsKept = 0;
    /// The row is a tool's cache as a whole by its rule ("~/.cache/torch"), judged so
    /// again right before it moves.
    bool wholeCache = false;

    /// Draws a fresh id.
    static AICleanItem make(std::filesystem::path url, std::string tool, AICleanDataKind kind,
                            std::string displayName, std::int64_t sizeBytes,
                            std::optional<FileDate> modificationDate, bool isRecommended);
    std::string formattedSize() const { return FullCleanerKit::fileByteCount(sizeBytes); }
    bool operator==(const AICleanItem&) const = default;
};

/// The items of one tool.
struct AICleanToolGroup {
    Uuid id;
    std::string tool;
    std::vector<AICleanItem> items;

    static AICleanToolGroup make(std::string tool, std::vector<AICleanItem> items);
    std::int64_t totalSize() const;
};

namespace AICleanStates {
struct Idle {
    bool operator==(const Idle&) const = default;
};
struct Scanning {
    bool operator==(const Scanning&) const = default;
};
struct Completed {
    bool operator==(const Completed&) const = default;
};
struct Cleaning {
    int current = 0;
    int total = 0;
    bool operator==(const Cleaning&) const = default;
};
struct Cleaned {
    std::int64_t bytesFreed = 0;
    int itemCount = 0;
    bool operator==(const Cleaned&) const = default;
};
struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
};
}  // namespace AICleanStates

struct AICleanState {
    std::variant<AICleanStates::Idle, AICleanStates::Scanning, AICleanStates::Completed, AICleanStates::Cleaning,
                 AICleanStates::Cleaned, AICleanStates::Failed>
        value;

    bool isScanning() const { return std::holds_alternative<AICleanStates::Scanning>(value); }
    bool isCleaning() const { return std::holds_alternative<AICleanStates::Cleaning>(value); }
    bool isBusy() const { return isScanning() || isCleaning(); }
    bool operator==(const AICleanState&) const = default;
};

/// The number of tools of the cache table and of the model table.
std::size_t toolCount();
std::size_t modelToolCount();

}  // namespace AICleanKit
