/*
 * Watches folder trees through inotify and reports changed paths to a callback, in batches spaced
 * by a latency. Starting builds a whole set of watches on the caller's thread and parks it under
 * the mutex; a wake event then makes the worker thread swap it in, which closes the old inotify
 * instance. The worker polls the wake event and the inotify descriptor, turns events into pending
 * changes and hands them over with the mutex released. Where events are lost or watches run out,
 * the roots themselves are reported instead.
 */
#include "Platform/FsChangeWatcher.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "BaseKit/PathContainment.hpp"
#include "Platform/WakeEvent.hpp"

namespace fs = std::filesystem;

namespace Platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// One inotify instance with its watches: the unit a restart replaces as a whole.
struct WatchSet {
    // -1 means no inotify instance: nothing is polled for this set and close() has nothing to
    // release.
    int fd = -1;
    std::unordered_map<int, std::string> folders;  // watch descriptor -> folder path
    std::vector<fs::path> roots;
    // Set when the first walk ran out of watches, so some folders below the roots are not covered.
    bool exhausted = false;

    WatchSet() = default;
    WatchSet(const WatchSet&) = delete;
    WatchSet& operator=(const WatchSet&) = delete;
    // The member initialisers run first, so the assignment finds fd at -1 and closes nothing.
    WatchSet(WatchSet&& other) noexcept { *this = std::move(other); }
    WatchSet& operator=(WatchSet&& other) noexcept {
        if (this != &other) {
            close();
            // Leaves -1 behind, so the moved-from set does not close the descriptor this one now
            // owns.
            fd = std::exchange(other.fd, -1);
            folders = std::move(other.folders);
            roots = std::move(other.roots);
            exhausted = other.exhausted;
        }
        return *this;
    }
    ~WatchSet() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        folders.clear();
    }
};

}  // namespace

struct FsChangeWatcher::Impl {
    TimedCallback onChange;
    Options options;
    std::size_t budget = 0;
    // Filled before the thread starts and unchanged afterwards, which is why it is read without
    // the mutex.
    std::vector<std::string> excluded;

    mutable std::mutex mutex;  // guards everything below up to `thread`
    WatchSet current;
    // Built by start() and not yet taken by the thread. A second start() before that replaces it,
    // and the move closes the unused descriptor.
    std::optional<WatchSet> next;
    std::vector<fs::path> lastRoots;
    bool stopping = false;

    WakeEvent wake;
    std::thread thread;

    // Thread-owned delivery state.
    std::vector<Change> pending;
    // Empty until the current set has delivered once, which lets its first change go out without
    // waiting.
    std::optional<Clock::time_point> lastDelivery;
    bool reportedExhaustion = false;

    bool isExcluded(const std::string& path) const {
        return std::any_of(excluded.begin(), excluded.end(),
                           [&](const std::string& e) { return BaseKit::isSameOrInside(path, e); });
    }

    // Adds a watch on `folder` and every folder below it; false once the budget is gone.
    bool watchTree(WatchSet& set, const fs::path& folder, bool isRoot) {
        std::vector<fs::path> stack{folder};
        while (!stack.empty()) {
            const fs::path dir = std::move(stack.back());
            stack.pop_back();
            if (isExcluded(dir.string())) continue;
            if (set.folders.size() >= budget) return false;
            // Only a root may be reached through a symbolic link; below it links are refused,
            // which keeps the walk from leaving the tree or looping.
            const std::uint32_t mask = watchMask | ((isRoot && dir == folder) ? 0u : IN_DONT_FOLLOW);
            const int wd = ::inotify_add_watch(set.fd, dir.c_str(), mask);
            if (wd < 0) {
                if (errno == ENOSPC) return false;
                continue;  // vanished, not a folder, or not readable: nothing to see there
            }
            // The kernel returns the same descriptor for a folder this instance already watches,
            // so overlapping roots overwrite an entry instead of spending budget twice.
            set.folders[wd] = dir.string();
            // Listing comes after the watch: a subfolder made in between shows up in the listing,
            // as an event, or both.
            std::error_code ec;
            for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
                 !ec && it != end; it.increment(ec)) {
                std::error_code typeError;
                if (it->is_directory(typeError) && !it->is_symlink(typeError)) stack.push_back(it->path());
            }
        }
        return true;
    }

    void notifyThread() { wake.signal(); }

    void queueAllRoots(const WatchSet& set) {
        for (const auto& root : set.roots) pending.push_back({root.string(), Clock::now()});
    }

    void readEvents(WatchSet& set) {
        alignas(struct inotify_event) std::array<char, 64 * 1024> buffer{};
        for (;;) {
            const ssize_t length = ::read(set.fd, buffer.data(), buffer.size());
            // The descriptor is non-blocking, so an empty queue ends the loop here instead of
            // stalling the thread with the mutex held.
            if (length <= 0) return;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer.data() + offset);
                // Records vary in size: a 16-byte header, then len bytes of name, so a record with
                // len 16 moves the offset by 32. Advancing here lets each continue below go on to
                // the next record.
                offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
                // The kernel dropped events and cannot say which, so each root is reported as
                // changed.
                if (event->mask & IN_Q_OVERFLOW) {
                    queueAllRoots(set);
                    continue;
                }
                const auto folder = set.folders.find(event->wd);
                if (event->mask & IN_IGNORED) {
                    // The kernel has removed this watch; forgetting it gives its place in the
                    // budget back.
                    if (folder != set.folders.end()) set.folders.erase(folder);
                    continue;
                }
                if (folder == set.folders.end()) continue;
                std::string path = folder->second;
                // Without a name the event concerns the watched folder itself, and that folder's
                // path is reported.
                if (event->len > 0) {
                    const std::string name(event->name);  // NUL-padded by the kernel
                    path = path == "/" ? "/" + name : path + "/" + name;
                }
                if (isExcluded(path)) continue;
                pending.push_back({path, Clock::now()});
                if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))) {
                    // Files made in the new folder before its watch existed are not
                    // reported by themselves; the folder's own event covers them.
                    if (!watchTree(set, path, false) && !reportedExhaustion) {
                        reportedExhaustion = true;
                        queueAllRoots(set);
                    }
                }
            }
        }
    }

    // Swapping first leaves pending empty for the next round. The time is taken before the
    // callback runs, so a slow callback counts towards the latency.
    void deliver() {
        if (pending.empty()) return;
        std::vector<Change> batch;
        batch.swap(pending);
        lastDelivery = Clock::now();
        onChange(std::move(batch));
    }

    void run() {
        for (;;) {
            int fd = -1;
            {
                std::lock_guard lock(mutex);
                if (stopping) return;
                if (next) {
                    current = std::move(*next);
                    next.reset();
                    // Changes and timing of the replaced set must not carry over into the new one.
                    pending.clear();
                    lastDelivery.reset();
                    reportedExhaustion = current.exhausted;
                    if (current.exhausted) queueAllRoots(current);
                }
                fd = current.fd;
            }
            const auto now = Clock::now();
            if (!pending.empty() && (!lastDelivery || now - *lastDelivery >= options.latency)) deliver();

            int timeout = -1;
            if (!pending.empty()) {
                // lastDelivery has a value here: with none, the delivery above would have emptied
                // pending.
                const auto due = *lastDelivery + options.latency;
                // Rounded up to whole milliseconds: with 0.4 ms left, a timeout of 0 would make
                // the loop spin until the batch is due, while 1 sleeps past that moment.
                timeout = static_cast<int>(
                    std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count()));
            }
            std::array<pollfd, 2> fds{pollfd{wake.descriptor(), POLLIN, 0}, pollfd{fd, POLLIN, 0}};
            const int ready = ::poll(fds.data(), fd >= 0 ? 2 : 1, timeout);
            if (ready < 0 && errno != EINTR) return;
            if (fds[0].revents & POLLIN) wake.drain();
            if (fd >= 0 && (fds[1].revents & POLLIN)) {
                const bool wasQuiet = pending.empty();
                {
                    std::lock_guard lock(mutex);
                    // A restart replaced this set: what it still holds is not reported.
                    if (next) continue;
                    readEvents(current);
                }
                // The first change after a quiet period goes out at once.
                if (wasQuiet && !pending.empty() &&
                    (!lastDelivery || Clock::now() - *lastDelivery >= options.latency))
                    deliver();
            }
        }
    }
};

std::size_t FsChangeWatcher::defaultWatchBudget() {
    // The limit is shared by all of the user's programs, so half of it is taken, up to 65536: a
    // limit of 8192 gives 4096, one of 1048576 gives 65536. An unreadable or non-positive value
    // gives 8192.
    std::ifstream file("/proc/sys/fs/inotify/max_user_watches");
    long long value = 0;
    if (!(file >> value) || value <= 0) return 8192;
    return static_cast<std::size_t>(std::min<long long>(value / 2, 65536));
}

FsChangeWatcher::FsChangeWatcher(Callback onChange) : FsChangeWatcher(std::move(onChange), Options{}) {}

FsChangeWatcher::FsChangeWatcher(Callback onChange, Options options)
    : FsChangeWatcher(TimedCallback([plain = std::move(onChange)](std::vector<Change> changes) {
                          Batch batch;
                          batch.reserve(changes.size());
                          for (Change& change : changes) batch.push_back(std::move(change.path));
                          plain(std::move(batch));
                      }),
                      std::move(options)) {}

FsChangeWatcher::FsChangeWatcher(TimedCallback onChange, Options options) : m_impl(std::make_unique<Impl>()) {
    m_impl->onChange = std::move(onChange);
    m_impl->options = std::move(options);
    // A budget of zero in the options asks for the default.
    m_impl->budget = m_impl->options.watchBudget ? m_impl->options.watchBudget : defaultWatchBudget();
    for (const auto& path : m_impl->options.excluded)
        m_impl->excluded.push_back(BaseKit::standardizedPath(path));
    // Started last, because run() reads the fields set above without a lock.
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->run(); });
}

FsChangeWatcher::~FsChangeWatcher() {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    // The thread may be asleep in poll without a timeout; unless it is woken, the join below would
    // not return.
    m_impl->notifyThread();
    if (m_impl->thread.joinable()) m_impl->thread.join();
}

void FsChangeWatcher::start(const std::vector<fs::path>& folders) {
    std::vector<fs::path> roots;
    for (const auto& folder : folders) {
        const fs::path path = BaseKit::standardizedPath(folder);
        std::error_code ec;
        // Relative, missing and repeated folders are dropped. The link itself is checked, not its
        // target, so a dangling link still counts as a root.
        if (path.is_absolute() && fs::exists(fs::symlink_status(path, ec)) &&
            std::find(roots.begin(), roots.end(), path) == roots.end())
            roots.push_back(path);
    }
    // Filled without the mutex, since no other thread can see it yet; a long walk does not hold up
    // the worker. With no roots it stays empty, and handing it over stops the watching.
    WatchSet set;
    if (!roots.empty()) {
        set.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (set.fd >= 0) {
            set.roots = roots;
            for (const auto& root : roots) {
                if (!m_impl->watchTree(set, root, true)) {
                    set.exhausted = true;
                    break;
                }
            }
        }
    }
    {
        std::lock_guard lock(m_impl->mutex);
        // An empty start keeps the previous roots, so paths() still names the last folders
        // watched.
        if (!roots.empty()) m_impl->lastRoots = roots;
        m_impl->next = std::move(set);
    }
    m_impl->notifyThread();
}

std::vector<fs::path> FsChangeWatcher::paths() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->lastRoots;
}

std::size_t FsChangeWatcher::watchCount() const {
    std::lock_guard lock(m_impl->mutex);
    // A set waiting to be taken over already counts, so the number is right as soon as start()
    // returns.
    return m_impl->next ? m_impl->next->folders.size() : m_impl->current.folders.size();
}

}  // namespace Platform
