#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace AICleanKit {

/// Copies chat-session items aside before they go to the Trash. The folder is created
/// 0700, copied files are 0600 and folders 0700; symbolic links are copied as links,
/// never followed; other special files are left out. A backup lands under its final
/// name only once it is complete and verified (same files, same byte counts), so a
/// name in the folder is always a whole copy. A staging copy left by a process that
/// died mid-copy is removed when the next backup starts.
struct SessionBackup {
    /// "$XDG_DATA_HOME/ZelkorPro/AISessionBackups" by default.
    std::filesystem::path folder;
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };

    SessionBackup();
    explicit SessionBackup(std::filesystem::path backupFolder) : folder(std::move(backupFolder)) {}

    /// "2026-05-01T08-15-00Z": UTC, ":" replaced by "-" so every file system takes it.
    static std::string timeStamp(std::chrono::system_clock::time_point when);

    /// Copies `item`; the name is the time stamp, the tool and the item's own name,
    /// with "-2", "-3", ... added when that name is taken. Returns where the copy is,
    /// or absent when no verified copy could be made (nothing is left behind then).
    std::optional<std::filesystem::path> backup(const std::filesystem::path& item, const std::string& tool) const;
};

}  // namespace AICleanKit
