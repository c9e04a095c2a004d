#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>

namespace DedupKit {

/// How cautious duplicate sharing is. A plain value; two policies are equal when
/// all five fields are.
struct DedupPolicy {
    double quietSeconds = 300;              ///< a file must be unchanged this long before a fold
    bool checksOpenFiles = true;            ///< refuse files some process holds open for writing
    bool groupsByQuarantine = false;        ///< split groups by the download-origin attribute
    bool skipsLiveDataFiles = false;        ///< leave databases, images, VM and git files alone
    std::int64_t undoReserveBytes = 200'000'000;  ///< free space an undo never goes below

    bool operator==(const DedupPolicy&) const = default;

    static const DedupPolicy unsandboxed;
    static const DedupPolicy sandboxed;

    /// `sandboxed` when the process runs in an application sandbox (the variable
    /// APP_SANDBOX_CONTAINER_ID is set, whatever its value, or /.flatpak-info exists),
    /// else `unsandboxed`. Read on every call.
    static DedupPolicy current();
    /// The same rule over an explicit environment block and Flatpak marker file.
    static DedupPolicy currentFor(char** environment, const std::filesystem::path& flatpakInfo);
};

/// Where duplicate sharing keeps its journal, lock and markers, and the policy in force.
struct DedupContext {
    std::filesystem::path supportDirectory;
    DedupPolicy policy;

    /// The process's usual context: $XDG_DATA_HOME/ZelkorPro/Dedup with the
    /// unsandboxed policy. Touches no file.
    static DedupContext standard();

    /// Creates the private support folder (see below) and the folder "journal" inside
    /// it, both mode 0700 from the start; failures are ignored.
    void ensureJournalFolder() const;

    /// Creates the support folder with mode 0700 and checks that it is a real folder
    /// (not a symbolic link) owned by this user that nobody else may write to. A fold
    /// or undo runs only when this holds: its journal must survive and be ours. A folder
    /// of ours that others may read or enter is made 0700. Missing parents are made
    /// with the ordinary mode.
    bool ensurePrivateSupportFolder() const;

    std::filesystem::path journalFolder() const { return supportDirectory / "journal"; }
};

/// The cancel flag that every long operation of the library polls. One-way;
/// shared by reference between the canceller and the workers.
class DedupCancellation {
public:
    bool isCancelled() const {
        std::lock_guard lock(m_lock);
        return m_cancelled;
    }
    void cancel() {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
    }

private:
    mutable std::mutex m_lock;
    bool m_cancelled = false;
};

}  // namespace DedupKit
