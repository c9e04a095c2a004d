#include "Platform/Trash.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "BaseKit/LibraryAllocations.hpp"
#include "BaseKit/PathContainment.hpp"
#include "BaseKit/Product.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/FolderListing.hpp"
#include "Platform/UniqueFd.hpp"
#include "Platform/VolumesBelow.hpp"
#include "Platform/Xdg.hpp"

namespace Platform {

namespace {

// The device of `path`, or of its nearest ancestor that exists.
std::optional<dev_t> deviceOf(std::filesystem::path path) {
    for (;;) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) return info.st_dev;
        if (!path.has_relative_path()) return std::nullopt;
        path = path.parent_path();
    }
}

// The nearest ancestor of `path` that exists, its links resolved as the kernel follows them.
std::optional<std::filesystem::path> resolvedExisting(std::filesystem::path path) {
    for (;;) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) return std::filesystem::path(resolved);
        if (!path.has_relative_path()) return std::nullopt;
        path = path.parent_path();
    }
}

// The top of the volume holding the folder of `item`: walked up through the folders as
// the kernel resolves them (`resolved`, as GIO does) or as the path is written.
std::filesystem::path volumeTopOf(const std::filesystem::path& item, bool resolved) {
    std::filesystem::path top = item.lexically_normal().parent_path();
    if (resolved) {
        const auto real = resolvedExisting(top);
        if (!real) return {};
        top = *real;
    }
    const auto device = deviceOf(top);
    if (!device) return {};
    while (top.has_relative_path() && deviceOf(top.parent_path()) == device) top = top.parent_path();
    return top;
}

// The item's path as the mount table writes it: its folder resolved, its own name
// kept, so a symbolic link is judged as the link.
std::optional<std::string> physicalPath(const std::filesystem::path& path) {
    const std::filesystem::path normal = path.lexically_normal();
    const std::filesystem::path name = normal.filename();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    char resolved[PATH_MAX];
    if (::realpath(normal.parent_path().c_str(), resolved) == nullptr) return std::nullopt;
    std::string out(resolved);
    if (out.back() != '/') out += '/';
    out += name.native();
    return out;
}

BaseKit::Sentence mountPointRefusal() {
    return BaseKit::RunTimeText::marked(
        "Is a mount point; not moved to the Trash, which would take the mounted volume's files along");
}

BaseKit::Sentence cannotTellRefusal(const std::filesystem::path& path) {
    return BaseKit::Sentence{
        BaseKit::RunTimeText::marked("Cannot tell whether %1 holds a mounted volume; not moved to the Trash"),
        {path.string()}};
}

std::mutex& hookLock() {
    static std::mutex lock;
    return lock;
}

std::function<void(const std::filesystem::path&)>& moveHook() {
    static std::function<void(const std::filesystem::path&)> hook;
    return hook;
}

// The Trash folders a move of `path` may fill: the home Trash, or on another volume
// either of the two folders the freedesktop Trash allows at its top.
std::vector<std::filesystem::path> trashFoldersFor(const std::filesystem::path& path) {
    const std::filesystem::path first = trashFolderFor(path);
    std::vector<std::filesystem::path> out{first};
    const std::string uid = std::to_string(::getuid());
    if (first.filename() == ".Trash-" + uid) out.push_back(first.parent_path() / ".Trash" / uid);
    if (first.filename() == uid && first.parent_path().filename() == ".Trash")
        out.push_back(first.parent_path().parent_path() / (".Trash-" + uid));
    return out;
}

// Every Trash folder a move of `path` could have filled, however its place is reached:
// where the item is not found in the one GIO chose, it is looked for in these before
// the move is called lost.
std::vector<std::filesystem::path> everyTrashFolderFor(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> out = trashFoldersFor(path);
    const auto add = [&out](const std::filesystem::path& trash) {
        if (std::find(out.begin(), out.end(), trash) == out.end()) out.push_back(trash);
    };
    const char* glibData = g_get_user_data_dir();
    if (glibData != nullptr) add(std::filesystem::path(glibData) / "Trash");
    add(Xdg::dataHome() / "Trash");
    const std::string uid = std::to_string(::getuid());
    for (const std::filesystem::path& top : {volumeTopOf(path, false), volumeTopOf(path, true)}) {
        if (top.empty()) continue;
        add(top / (".Trash-" + uid));
        add(top / ".Trash" / uid);
    }
    return out;
}

bool& watchUnavailableForTesting() {
    static bool unavailable = false;
    return unavailable;
}

// The names that arrive in the "files" folders of some Trash folders while it lives.
// A folder that did not exist yet is made by the move: all it holds afterwards arrived.
class ArrivalWatch {
public:
    explicit ArrivalWatch(std::vector<std::filesystem::path> trashes)
        : m_inotify(unavailable() ? -1 : ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (std::filesystem::path& trash : trashes) {
            Folder folder{std::move(trash), false, -1, {}};
            struct stat info {};
            folder.existed = ::stat((folder.trash / "files").c_str(), &info) == 0;
            if (folder.existed && m_inotify.valid())
                folder.watch = ::inotify_add_watch(m_inotify.get(), (folder.trash / "files").c_str(),
                                                   IN_MOVED_TO | IN_CREATE | IN_ONLYDIR);
            // No watch (the user's inotify instances or watches are used up): the names
            // there now, so that what the move adds is still told.
            if (folder.existed && folder.watch < 0)
                if (auto names = listFolderNames(folder.trash / "files", HiddenEntries::include))
                    folder.before.emplace(std::make_move_iterator(names->begin()),
                                          std::make_move_iterator(names->end()));
            m_folders.push_back(std::move(folder));
        }
    }

    /// (Trash folder, name in its "files") of everything that arrived; absent when that
    /// cannot be told (no watch and no listing, or the kernel's queue overflowed).
    std::optional<std::vector<std::pair<std::filesystem::path, std::string>>> arrived() {
        std::vector<std::pair<std::filesystem::path, std::string>> out;
        for (const Folder& folder : m_folders) {
            if (folder.existed && folder.watch >= 0) continue;
            if (folder.existed && !folder.before) return std::nullopt;
            const auto now = listFolderNames(folder.trash / "files", HiddenEntries::include);
            if (folder.existed && !now) return std::nullopt;
            for (const std::string& name : now.value_or(std::vector<std::string>{}))
                if (!folder.before || folder.before->count(name) == 0) out.emplace_back(folder.trash, name);
        }
        if (!m_inotify.valid()) return out;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(m_inotify.get(), buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) return std::nullopt;
                if (event->len == 0) continue;
                for (const Folder& folder : m_folders)
                    if (folder.watch == event->wd) out.emplace_back(folder.trash, std::string(event->name));
            }
        }
        return out;
    }

private:
    static bool unavailable() {
        std::lock_guard guard(hookLock());
        return watchUnavailableForTesting();
    }

    struct Folder {
        std::filesystem::path trash;
        bool existed;
        int watch;
        std::optional<std::set<std::string>> before;  // the names there, when unwatched
    };
    UniqueFd m_inotify;
    std::vector<Folder> m_folders;
};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Where the Trash record of `name` says it came from: its "Path" key, percent-decoded,
// relative to the volume's top for a Trash folder there.
std::optional<std::filesystem::path> recordedOrigin(const std::filesystem::path& trash,
                                                    const std::string& name) {
    std::ifstream info(trash / "info" / (name + ".trashinfo"));
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("Path=", 0) != 0) continue;
        std::string path;
        for (std::size_t i = 5; i < line.size(); ++i) {
            const int high = line[i] == '%' && i + 2 < line.size() ? hexValue(line[i + 1]) : -1;
            const int low = high >= 0 ? hexValue(line[i + 2]) : -1;
            if (low < 0) {
                path += line[i];
                continue;
            }
            path += static_cast<char>(high * 16 + low);
            i += 2;
        }
        std::filesystem::path origin(path);
        if (origin.is_relative()) {
            const std::filesystem::path top = trash.parent_path().filename() == ".Trash"
                                                  ? trash.parent_path().parent_path()
                                                  : trash.parent_path();
            origin = top / origin;
        }
        return origin;
    }
    return std::nullopt;
}

// Whether `origin` names the same place as `path`: the same name in the same folder,
// the folder known by its identity (a home reached through a link is one folder).
bool samePlace(const std::filesystem::path& origin, const std::filesystem::path& path) {
    const std::filesystem::path a = origin.lexically_normal(), b = path.lexically_normal();
    if (a.filename() != b.filename()) return false;
    if (a == b) return true;
    // Folders as the kernel reaches them: a folder written through a link is the folder
    // the link leads to, as the Trash writes it.
    struct stat folderA {
    }, folderB{};
    return ::stat(a.parent_path().c_str(), &folderA) == 0 && ::stat(b.parent_path().c_str(), &folderB) == 0 &&
           folderA.st_dev == folderB.st_dev && folderA.st_ino == folderB.st_ino;
}

using Arrivals = std::optional<std::vector<std::pair<std::filesystem::path, std::string>>>;

// After a move by name: what arrived from `path` must be `listed`. Another item put there
// meanwhile goes back to its place, its Trash record with it.
std::optional<BaseKit::Sentence> checkArrival(const Arrivals& arrivals, const std::filesystem::path& path,
                                              const FileIdentity& listed) {
    // Nothing tells what arrived: the check right before the move is what there is.
    if (!arrivals) return std::nullopt;
    std::optional<std::pair<std::filesystem::path, std::string>> stranger;
    for (const auto& [trash, name] : *arrivals) {
        const std::optional<FileIdentity> arrived = identityOf(trash / "files" / name);
        if (arrived == listed) return std::nullopt;
        if (!stranger && arrived) {
            const auto origin = recordedOrigin(trash, name);
            if (origin && samePlace(*origin, path)) stranger.emplace(trash, name);
        }
    }
    if (!stranger) return std::nullopt;
    const std::filesystem::path inTrash = stranger->first / "files" / stranger->second;
    // Never over something that took the name since.
    if (!renameWithoutReplacing(inTrash, path))
        return BaseKit::Sentence{
            BaseKit::RunTimeText::marked(
                "%1 was replaced right before the move; what was put in its place went to the "
                "Trash as %2 and could not be put back"),
            {path.string(), inTrash.string()}};
    // Only the Trash's own record goes: the item it named is back in its place, and a
    // record left behind would list an item the Trash no longer holds.
    // Relative to the record folder opened without following a link, so the name can
    // lead nowhere but into it.
    const UniqueFd records(::open((stranger->first / "info").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (records.valid()) ::unlinkat(records.get(), (stranger->second + ".trashinfo").c_str(), 0);
    return BaseKit::Sentence{
        BaseKit::RunTimeText::marked(
            "%1 was replaced right before the move; what was put in its place is back there and "
            "nothing was moved"),
        {path.string()}};
}

// Where the item known as `moved` went in the Trash folders of `path`: among what the
// watch saw arrive, or, where that cannot be told, among everything their "files" hold.
std::optional<std::pair<std::filesystem::path, std::string>> arrivalOf(const Arrivals& arrivals,
                                                                       const std::filesystem::path& path,
                                                                       const FileIdentity& moved) {
    if (arrivals)
        for (const auto& [trash, name] : *arrivals)
            if (identityOf(trash / "files" / name) == moved) return std::pair{trash, name};
    // Not seen arriving where GIO was expected to put it: looked for wherever it could be.
    for (const std::filesystem::path& trash : everyTrashFolderFor(path))
        for (const std::string& name :
             listFolderNames(trash / "files", HiddenEntries::include).value_or(std::vector<std::string>{}))
            if (identityOf(trash / "files" / name) == moved) return std::pair{trash, name};
    return std::nullopt;
}

// Whether the Trash record of `name` lets a file manager restore it to `path`: it has its
// header, names `path` and ends with its deletion date on a whole line. A record the disk
// had no room for is empty or cut short.
bool restorableRecord(const std::filesystem::path& trash, const std::string& name,
                      const std::filesystem::path& path) {
    std::ifstream info(trash / "info" / (name + ".trashinfo"), std::ios::binary);
    if (!info) return false;
    const std::string text((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
    if (text.rfind("[Trash Info]\n", 0) != 0 || text.empty() || text.back() != '\n') return false;
    const std::size_t date = text.find("\nDeletionDate=");
    if (date == std::string::npos || text.find('\n', date + 1) == date + 14) return false;
    const auto origin = recordedOrigin(trash, name);
    return origin && samePlace(*origin, path);
}

// Why a Trash record could not be written in `folder`, as far as the volume tells, in
// the sentence that says the item at %1 stayed for that reason.
const char* unrecordedItemStayed(const std::filesystem::path& folder) {
    struct statvfs volume {};
    if (::statvfs(folder.c_str(), &volume) == 0) {
        if (volume.f_bavail == 0 || volume.f_bfree == 0)
            return BaseKit::RunTimeText::marked(
                "The Trash could not write the record %1 would be restored from, as the disk is full; it was "
                "left where it was");
        if (volume.f_favail == 0 || volume.f_ffree == 0)
            return BaseKit::RunTimeText::marked(
                "The Trash could not write the record %1 would be restored from, as the disk has no room for "
                "another file; it was left where it was");
        if (volume.f_flag & ST_RDONLY)
            return BaseKit::RunTimeText::marked(
                "The Trash could not write the record %1 would be restored from, as the disk is read-only; "
                "it "
                "was left where it was");
    }
    return BaseKit::RunTimeText::marked(
        "The Trash wrote no whole record for %1 to be restored from; it was left where it was");
}

// After a move that went: the item must be restorable from the Trash, by a record that
// names it whole. Otherwise it goes back to its place (never over something that took
// the name since) and its broken record goes, and the result says why nothing moved.
std::optional<BaseKit::Sentence> checkRestorable(const Arrivals& arrivals, const std::filesystem::path& path,
                                                 const FileIdentity& moved) {
    const auto arrival = arrivalOf(arrivals, path, moved);
    // Gone from its place and in no Trash folder it could be restored from: no move.
    if (!arrival)
        return BaseKit::Sentence{
            BaseKit::RunTimeText::marked(
                "%1 left its place, but the Trash holds nothing it could be restored from"),
            {path.string()}};
    const auto& [trash, name] = *arrival;
    if (restorableRecord(trash, name, path)) return std::nullopt;
    const char* stayed = unrecordedItemStayed(trash / "info");
    const std::filesystem::path inTrash = trash / "files" / name;
    if (!renameWithoutReplacing(inTrash, path)) {
        const int error = errno;
        return BaseKit::Sentence{
            BaseKit::RunTimeText::marked(
                "The Trash wrote no whole record for %1 to be restored from, and it could not be put "
                "back (%2): it is in the Trash as %3"),
            {path.string(), std::strerror(error), inTrash.string()}};
    }
    const UniqueFd records(::open((trash / "info").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (records.valid()) ::unlinkat(records.get(), (name + ".trashinfo").c_str(), 0);
    return BaseKit::Sentence{stayed, {path.string()}};
}

// Where each move to the Trash is written down while it runs: the item's path and
// identity, under this process's id. GIO first reserves the item's record (an empty
// ".trashinfo"), then renames the item into "files", then writes the record: a process
// killed in between leaves an empty record, perhaps with the item beside it, that no
// file manager can restore from. The next move of any of our processes finishes the
// story of every move whose process is gone.
std::filesystem::path moveRecordFolder() {
    const char* dataHome = g_get_user_data_dir();
    return (dataHome != nullptr ? std::filesystem::path(dataHome) : Xdg::dataHome()) / BaseKit::productName /
           "trash-moves";
}

class MoveRecord {
  public:
    MoveRecord(const std::filesystem::path& path, const std::optional<FileIdentity>& identity) {
        if (!identity) return;
        static std::atomic<std::uint64_t> counter{0};
        const std::filesystem::path folder = moveRecordFolder();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        m_file = folder / (std::to_string(::getpid()) + "." + std::to_string(++counter));
        const std::string text = std::to_string(identity->device) + " " + std::to_string(identity->inode) + "\n" +
                                 path.native();
        if (writeFileAtomically(m_file, text)) m_file.clear();
    }
    ~MoveRecord() {
        if (!m_file.empty()) ::unlink(m_file.c_str());
    }
    MoveRecord(const MoveRecord&) = delete;
    MoveRecord& operator=(const MoveRecord&) = delete;

  private:
    std::filesystem::path m_file;
};

bool processAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// Whether `name` of a Trash folder's "files" or "info" is what GIO names an item called
// `base`: the name itself, or the name with ".<number>" added to make it unique.
bool trashNameOf(const std::string& name, const std::string& base) {
    if (name == base) return true;
    if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(base.size()) + 1, name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// One move whose process died: in every Trash folder the item could have gone to, an
// empty record of its name goes; the item itself, found there without a whole record,
// goes back where it was (never over something that took the name since).
void finishInterruptedMove(const std::filesystem::path& origin, const FileIdentity& identity) {
    const std::string base = origin.filename().native();
    for (const std::filesystem::path& trash : everyTrashFolderFor(origin)) {
        const UniqueFd records(
            ::open((trash / "info").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!records.valid()) continue;
        for (const std::string& record :
             listFolderNames(trash / "info", HiddenEntries::include).value_or(std::vector<std::string>{})) {
            static constexpr std::string_view suffix = ".trashinfo";
            if (record.size() <= suffix.size() || record.compare(record.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const std::string name = record.substr(0, record.size() - suffix.size());
            if (!trashNameOf(name, base)) continue;
            struct stat info {};
            if (::fstatat(records.get(), record.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
                continue;
            const std::filesystem::path item = trash / "files" / name;
            const bool ours = identityOf(item) == identity;
            if (ours && restorableRecord(trash, name, origin)) continue;
            if (ours) {
                if (!renameWithoutReplacing(item, origin)) continue;
            } else if (info.st_size != 0 || identityOf(item)) {
                // Another item's record, or one being written: not this move's.
                continue;
            }
            ::unlinkat(records.get(), record.c_str(), 0);
        }
    }
}

// Finishes the moves of our processes that died in the middle of one.
void finishInterruptedMoves() {
    static std::mutex lock;
    std::lock_guard guard(lock);
    const std::filesystem::path folder = moveRecordFolder();
    for (const std::string& name : listFolderNames(folder, HiddenEntries::include).value_or(std::vector<std::string>{})) {
        // Only a whole record, "<pid>.<count>": one still being written beside it (its
        // temporary file) belongs to a move running now, perhaps of this very process,
        // whose reserved Trash record must not be taken for a dead move's.
        const std::size_t dot = name.find('.');
        const auto digits = [](std::string_view part) {
            return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (dot == std::string::npos || !digits(std::string_view(name).substr(0, dot)) ||
            !digits(std::string_view(name).substr(dot + 1)))
            continue;
        const long number = std::strtol(name.c_str(), nullptr, 10);
        const pid_t pid = static_cast<pid_t>(number);
        if (pid <= 0 || pid == ::getpid() || processAlive(pid)) continue;
        const auto text = readFile(folder / name);
        if (text) {
            const auto line = text->find('\n');
            unsigned long long device = 0, inode = 0;
            if (line != std::string::npos &&
                std::sscanf(text->substr(0, line).c_str(), "%llu %llu", &device, &inode) == 2)
                finishInterruptedMove(text->substr(line + 1),
                                      FileIdentity{static_cast<dev_t>(device), static_cast<std::uint64_t>(inode)});
        }
        ::unlink((folder / name).c_str());
    }
}

BaseKit::Sentence unreadableRefusal(const std::string& where) {
    return BaseKit::Sentence{
        BaseKit::RunTimeText::marked("Cannot be read: %1; nothing that cannot be read is moved to the Trash"),
        {where}};
}

// The first part of `path` (itself, or anything below a folder) this process cannot
// read; absent when all of it can be, or nothing is there.
std::optional<std::string> firstUnreadable(const std::filesystem::path& path) {
    struct stat self {};
    if (::lstat(path.c_str(), &self) != 0) return std::nullopt;
    if (S_ISDIR(self.st_mode)) return findVolumesBelow(path, BelowCheck::volumesAndReadable).unreadable;
    if (S_ISREG(self.st_mode) && ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
        errno != ENOENT)
        return path.string();
    return std::nullopt;
}

// Why `path` must not go because of what is below it: another volume, a part that could
// not be examined, or with `readable` a part that cannot be read. One walk for all.
std::optional<BaseKit::Sentence> belowRefusal(const std::filesystem::path& path, bool readable) {
    struct stat self {};
    if (::lstat(path.c_str(), &self) != 0) return std::nullopt;
    if (!S_ISDIR(self.st_mode)) {
        if (!readable) return std::nullopt;
        const auto unreadable = firstUnreadable(path);
        return unreadable ? std::optional(unreadableRefusal(*unreadable)) : std::nullopt;
    }
    const VolumesBelow below =
        findVolumesBelow(path, readable ? BelowCheck::volumesAndReadable : BelowCheck::volumesOnly);
    if (below.otherVolume) return holdsOtherVolume(*below.otherVolume);
    if (below.unreadable) return unreadableRefusal(*below.unreadable);
    if (below.undetermined) return cannotTellRefusal(path);
    return std::nullopt;
}

// After a move that went whole and restorable: what arrived must still read throughout,
// as it was judged right before. A part made unreadable in the moment between goes back
// with the item to its place (never over something that took the name since), and the
// item's Trash record goes.
std::optional<BaseKit::Sentence> checkReadableArrival(const Arrivals& arrivals, const std::filesystem::path& path,
                                                      const FileIdentity& moved) {
    const auto arrival = arrivalOf(arrivals, path, moved);
    if (!arrival) return std::nullopt;
    const auto& [trash, name] = *arrival;
    const std::filesystem::path inTrash = trash / "files" / name;
    const auto unreadable = firstUnreadable(inTrash);
    if (!unreadable) return std::nullopt;
    // Named where it was, not where it lay for a moment.
    const std::string where = path.string() + unreadable->substr(std::min(inTrash.native().size(), unreadable->size()));
    if (!renameWithoutReplacing(inTrash, path)) {
        const int error = errno;
        return BaseKit::Sentence{
            BaseKit::RunTimeText::marked(
                "%1 could no longer be read when it was moved, and it could not be put back (%2): it is in "
                "the Trash as %3"),
            {where, std::strerror(error), inTrash.string()}};
    }
    const UniqueFd records(::open((trash / "info").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (records.valid()) ::unlinkat(records.get(), (name + ".trashinfo").c_str(), 0);
    return BaseKit::Sentence{
        BaseKit::RunTimeText::marked(
            "%1 could no longer be read when it was moved; it is back where it was and nothing was moved"),
        {where}};
}

}  // namespace

void setTrashMoveHookForTesting(std::function<void(const std::filesystem::path&)> hook) {
    std::lock_guard guard(hookLock());
    moveHook() = std::move(hook);
}

void setTrashWatchUnavailableForTesting(bool unavailable) {
    std::lock_guard guard(hookLock());
    watchUnavailableForTesting() = unavailable;
}

std::optional<BaseKit::Sentence> mountRefusal(const std::filesystem::path& path,
                                              const std::optional<std::vector<MountEntry>>& mounts) {
    struct stat self {};
    if (::lstat(path.c_str(), &self) != 0) return std::nullopt;
    // Only a folder can be or hold a mount point the Trash would take along (a file
    // bind-mounted over another is a mount point too).
    const std::optional<std::string> item = physicalPath(path);
    if (!mounts || !item) {
        if (S_ISLNK(self.st_mode) || !S_ISDIR(self.st_mode)) return std::nullopt;
        return cannotTellRefusal(path);
    }
    for (const MountEntry& mount : *mounts) {
        if (mount.mountPoint == *item) return mountPointRefusal();
        if (BaseKit::isInside(mount.mountPoint, *item))
            return BaseKit::Sentence{BaseKit::RunTimeText::marked(
                                         "Holds the mount point %1; not moved to the Trash, which would take "
                                         "the mounted volume's files along"),
                                     {mount.mountPoint}};
    }
    // A volume the table does not show (a btrfs subvolume, a mount another namespace
    // made): the item's own device tells for the item itself.
    struct stat parent {};
    if (!S_ISLNK(self.st_mode) && ::stat(path.lexically_normal().parent_path().c_str(), &parent) == 0 &&
        parent.st_dev != self.st_dev)
        return BaseKit::RunTimeText::marked(
            "Is a volume of its own (a subvolume or a mount); not moved to the Trash, which would take that "
            "volume's files along");
    return std::nullopt;
}

std::optional<BaseKit::Sentence> volumeBelowRefusal(const std::filesystem::path& path) {
    return belowRefusal(path, false);
}

std::optional<BaseKit::Sentence> moveToTrash(const std::filesystem::path& path) {
    return moveToTrash(path, readMounts());
}

std::optional<BaseKit::Sentence> moveToTrash(const std::filesystem::path& path,
                                             const std::optional<std::vector<MountEntry>>& mounts) {
    return moveToTrash(path, mounts, std::nullopt);
}

std::optional<BaseKit::Sentence> moveToTrash(const std::filesystem::path& path,
                                             const std::optional<std::vector<MountEntry>>& mounts,
                                             const std::optional<FileIdentity>& listed) {
    return moveToTrash(path, mounts, listed, MoveCondition::none);
}

std::optional<BaseKit::Sentence> moveToTrash(const std::filesystem::path& path,
                                             const std::optional<std::vector<MountEntry>>& mounts,
                                             const std::optional<FileIdentity>& listed, MoveCondition condition) {
    if (path.empty() || !path.is_absolute()) {
        return BaseKit::Sentence{BaseKit::RunTimeText::marked("Not an absolute path: %1"), {path.string()}};
    }
    if (std::optional<BaseKit::Sentence> refused = mountRefusal(path, mounts)) return refused;
    const bool readable = condition == MoveCondition::readableThroughout;
    // The last word before the move, whatever a scan found earlier: a rename takes along
    // every volume below the item, listed in the table or not, and what a cleaner could
    // not read a moment ago may have become so since.
    if (std::optional<BaseKit::Sentence> refused = belowRefusal(path, readable)) return refused;
    // What the move takes, known by its identity: found in the Trash after it, whatever
    // name the Trash gives it.
    const std::optional<FileIdentity> moving = identityOf(path);
    finishInterruptedMoves();
    const MoveRecord record(path, moving);
    ArrivalWatch watch(trashFoldersFor(path));
    {
        std::function<void(const std::filesystem::path&)> hook;
        {
            std::lock_guard guard(hookLock());
            hook = moveHook();
        }
        if (hook) hook(path);
    }
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    gboolean moved = FALSE;
    {
        // A move the kernel refuses (an immutable file) loses the Trash entry's texts
        // inside GIO; the error it hands back is ours, and is freed below.
        const BaseKit::LibraryAllocations gio;
        moved = g_file_trash(file, nullptr, &error);
    }
    g_object_unref(file);
    if (moved) {
        const Arrivals arrivals = watch.arrived();
        if (listed)
            if (auto swapped = checkArrival(arrivals, path, *listed)) return swapped;
        // What went counts only once it can be restored from the Trash.
        if (!moving) return std::nullopt;
        if (auto stayed = checkRestorable(arrivals, path, listed.value_or(*moving))) return stayed;
        return readable ? checkReadableArrival(arrivals, path, listed.value_or(*moving)) : std::nullopt;
    }
    // GIO writes its message in its own words and language: it goes along as outside text.
    BaseKit::Sentence message =
        error != nullptr && error->message != nullptr
            ? BaseKit::Sentence{BaseKit::RunTimeText::marked("The Trash service reports: %1"),
                                {error->message}}
            : BaseKit::Sentence{BaseKit::RunTimeText::marked("Could not move to the Trash")};
    if (error != nullptr) {
        g_error_free(error);
    }
    return message;
}

std::filesystem::path trashFolderFor(const std::filesystem::path& item) {
    const char* dataHome = g_get_user_data_dir();
    const char* home = g_get_home_dir();
    return trashFolderFor(item, dataHome != nullptr ? std::filesystem::path(dataHome) : Xdg::dataHome(),
                          home != nullptr ? std::filesystem::path(home) : Xdg::homeDir());
}

std::filesystem::path trashFolderFor(const std::filesystem::path& item, const std::filesystem::path& dataHome,
                                     const std::filesystem::path& home) {
    // As GIO chooses: a folder by its own device, anything else by the device its folder
    // leads to, links followed; the home Trash when that is the home's device.
    struct stat self {};
    const bool folder = ::lstat(item.c_str(), &self) == 0 && S_ISDIR(self.st_mode);
    const auto itemDevice =
        folder ? std::optional<dev_t>(self.st_dev) : deviceOf(item.lexically_normal().parent_path());
    if (!itemDevice || itemDevice == deviceOf(home)) return dataHome / "Trash";
    // The top of the item's volume holds that volume's Trash folder: the shared ".Trash"
    // when it is a sticky folder with no stranger's folder of ours in it, else our own.
    const std::filesystem::path top = volumeTopOf(item, true);
    if (top.empty()) return dataHome / "Trash";
    const std::string uid = std::to_string(::getuid());
    struct stat shared {
    }, own{};
    if (::lstat((top / ".Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX) &&
        (::lstat((top / ".Trash" / uid).c_str(), &own) != 0 ||
         (S_ISDIR(own.st_mode) && own.st_uid == ::getuid())))
        return top / ".Trash" / uid;
    return top / (".Trash-" + uid);
}

std::vector<std::filesystem::path> trashBookkeepingFolders(const std::filesystem::path& dataHome,
                                                           const std::filesystem::path& cacheHome) {
    const std::filesystem::path runtime = Xdg::runtimeDir();
    return {dataHome / "Trash", dataHome / "gvfs-metadata", dataHome / BaseKit::productName / "trash-moves",
            (runtime.empty() ? cacheHome : runtime) / "dconf"};
}

}  // namespace Platform
