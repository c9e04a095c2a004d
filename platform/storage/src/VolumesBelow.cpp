#include "Platform/VolumesBelow.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <vector>

#include "Platform/UniqueFd.hpp"

namespace Platform {

namespace {

bool outOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

// One folder of the walk: its descriptor (kept for opening the subfolders relative to
// it, so no path length limits the walk) and the subfolders not yet walked.
struct Frame {
    UniqueFd fd;
    std::string path;
    std::vector<std::string> subfolders;
    std::size_t next = 0;
};

bool deniedRead(int error) {
    return error == EACCES || error == EPERM || error == EIO;
}

// Lists the folder of `frame`: its subfolders go to the frame; the first entry on another
// volume than `device` ends the walk, and with `readable` the first that cannot be read.
// Returns whether the walk ends here.
bool readFolder(Frame& frame, dev_t device, bool readable, VolumesBelow& out) {
    const int copy = ::fcntl(frame.fd.get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        out.undetermined = out.undetermined || outOfDescriptors(errno);
        return false;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(copy), ::closedir);
    if (!dir) {
        ::close(copy);
        out.undetermined = out.undetermined || outOfDescriptors(errno);
        return false;
    }
    // A folder one may list but not search shows its names and nothing of them.
    if (readable && ::faccessat(frame.fd.get(), ".", X_OK, AT_EACCESS) != 0) {
        out.unreadable = frame.path;
        return true;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            // A listing cut short hides what the rest holds.
            if (readable && errno != 0) {
                out.unreadable = frame.path;
                return true;
            }
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (readable && entry->d_type == DT_REG &&
            ::faccessat(frame.fd.get(), name, R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 && errno != ENOENT) {
            out.unreadable = frame.path + "/" + name;
            return true;
        }
        // A file mounted over another is in the mount table; only folders are looked at.
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
        struct statx info {};
        // A mount point (even an automount not yet triggered) shows the mounted volume.
        if (::statx(frame.fd.get(), name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                    STATX_TYPE | STATX_MODE, &info) != 0) {
            if (readable && errno != ENOENT) {
                out.unreadable = frame.path + "/" + name;
                return true;
            }
            continue;
        }
        if (readable && S_ISREG(info.stx_mode) &&
            ::faccessat(frame.fd.get(), name, R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 && errno != ENOENT) {
            out.unreadable = frame.path + "/" + name;
            return true;
        }
        if (!S_ISDIR(info.stx_mode)) continue;
        const bool mountRoot = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                               (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
        if (isOtherVolume(true, makedev(info.stx_dev_major, info.stx_dev_minor), device, mountRoot)) {
            out.otherVolume = frame.path + "/" + name;
            return true;
        }
        frame.subfolders.emplace_back(name);
    }
    return false;
}

}  // namespace

std::string pathInFolder(int folderFd, const std::string& name) {
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(folderFd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return name;
    std::string path(target, static_cast<std::size_t>(n));
    if (path.back() != '/') path += '/';
    return path + name;
}

VolumesBelow findVolumesBelow(const std::filesystem::path& folder, BelowCheck check) {
    const bool readable = check == BelowCheck::volumesAndReadable;
    VolumesBelow out;
    Frame top;
    top.path = folder.native();
    while (top.path.size() > 1 && top.path.back() == '/') top.path.pop_back();
    top.fd.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!top.fd.valid()) {
        out.undetermined = outOfDescriptors(errno);
        if (readable && deniedRead(errno)) out.unreadable = top.path;
        return out;
    }
    struct stat own {};
    if (::fstat(top.fd.get(), &own) != 0) return out;
    std::vector<Frame> stack;
    stack.push_back(std::move(top));
    if (readFolder(stack.back(), own.st_dev, readable, out)) return out;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.subfolders.size()) {
            stack.pop_back();
            continue;
        }
        const std::string& name = frame.subfolders[frame.next++];
        Frame child;
        child.fd.reset(
            ::openat(frame.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!child.fd.valid()) {
            out.undetermined = out.undetermined || outOfDescriptors(errno);
            if (readable && errno != ENOENT && !outOfDescriptors(errno)) {
                out.unreadable = frame.path + "/" + name;
                return out;
            }
            continue;
        }
        child.path = frame.path + "/" + name;
        // Something mounted on it since it was listed: that is another volume now.
        struct stat now {};
        if (::fstat(child.fd.get(), &now) == 0 && now.st_dev != own.st_dev) {
            out.otherVolume = child.path;
            return out;
        }
        stack.push_back(std::move(child));
        if (readFolder(stack.back(), own.st_dev, readable, out)) return out;
    }
    return out;
}

BaseKit::Sentence holdsOtherVolume(const std::string& where) {
    return BaseKit::Sentence{
        BaseKit::RunTimeText::marked(
            "Holds %1, which is another volume (a subvolume or a mount); not moved to the "
            "Trash, which would take that volume's files along"),
        {where}};
}

}  // namespace Platform
