#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

/// Watches folder trees with inotify and hands batches of changed paths to a callback.
///
/// Every folder below a watched root gets a watch (symbolic links are not followed
/// below the root); folders created later are added as they appear. Delivery is
/// coalesced: the first change after a quiet period goes out at once, later ones are
/// gathered and delivered at most once per `latency`. Paths are reported as
/// "<folder>/<name>" below the roots as given, in the order seen, duplicates included.
///
/// When the kernel drops events (queue overflow) or the watch budget runs out, some
/// changes can no longer be seen: a batch holding every watched root goes out, which
/// a consumer that maps paths to roots reads as "everything changed".
///
/// The callback runs on the watcher's own thread, one batch at a time, never with an
/// empty batch; it must not call back into the watcher. Thread-safe; the destructor
/// stops the thread and waits for a running callback.
class FsChangeWatcher {
public:
    using Batch = std::vector<std::string>;
    using Callback = std::function<void(Batch)>;
    /// One changed path and when the watcher read it from the kernel (about when it
    /// happened: events are read as they come, only their delivery is gathered).
    struct Change {
        std::string path;
        std::chrono::steady_clock::time_point seen;
    };
    using TimedCallback = std::function<void(std::vector<Change>)>;

    struct Options {
        std::chrono::milliseconds latency{2000};
        /// At most this many watches; 0 means half of the user's max_user_watches,
        /// capped at 65536.
        std::size_t watchBudget = 0;
        /// Folders never watched nor reported (with everything below them).
        std::vector<std::filesystem::path> excluded;
    };

    explicit FsChangeWatcher(Callback onChange);
    FsChangeWatcher(Callback onChange, Options options);
    /// The same, each path delivered with when it was seen.
    FsChangeWatcher(TimedCallback onChange, Options options);
    ~FsChangeWatcher();
    FsChangeWatcher(const FsChangeWatcher&) = delete;
    FsChangeWatcher& operator=(const FsChangeWatcher&) = delete;

    /// Replaces what is watched by the folders of `folders` that exist now (after
    /// resolving "." and ".." pieces; links are not resolved). When none exists,
    /// watching stops and `paths()` keeps the previous list. Returns once the new
    /// watches are in place; changes of the old trees not yet delivered are dropped.
    void start(const std::vector<std::filesystem::path>& folders);

    /// The roots of the current (or, after a start with none existing, the previous) run.
    std::vector<std::filesystem::path> paths() const;
    /// Watches currently held (roots and their subfolders).
    std::size_t watchCount() const;

    /// Half of /proc/sys/fs/inotify/max_user_watches, at most 65536 (8192 when unreadable).
    static std::size_t defaultWatchBudget();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Platform
