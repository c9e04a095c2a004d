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

// Lists the folder of `frame`: its subfolders go to the frame; the first entry on another
// volume than `device` ends the walk.
std::optional<std::string> readFolder(Frame& frame, dev_t device, bool& undetermined) {
    const int copy = ::fcntl(frame.fd.get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        undetermined = undetermined || outOfDescriptors(errno);
        return std::nullopt;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(copy), ::closedir);
    if (!dir) {
        ::close(copy);
        undetermined = undetermined || outOfDescriptors(errno);
        return std::nullopt;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        // A file mounted over another is in the mount table; only folders are looked at.
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
        struct statx info {};
        // A mount point (even an automount not yet triggered) shows the mounted volume.
        if (::statx(frame.fd.get(), name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                    STATX_TYPE, &info) != 0 ||
            !S_ISDIR(info.stx_mode))
            continue;
        const bool mountRoot = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                               (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
        if (isOtherVolume(true, makedev(info.stx_dev_major, info.stx_dev_minor), device, mountRoot))
            return frame.path + "/" + name;
        frame.subfolders.emplace_back(name);
    }
    return std::nullopt;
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

VolumesBelow findVolumesBelow(const std::filesystem::path& folder) {
    VolumesBelow out;
    Frame top;
    top.fd.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!top.fd.valid()) {
        out.undetermined = outOfDescriptors(errno);
        return out;
    }
    struct stat own {};
    if (::fstat(top.fd.get(), &own) != 0) return out;
    top.path = folder.native();
    while (top.path.size() > 1 && top.path.back() == '/') top.path.pop_back();
    std::vector<Frame> stack;
    stack.push_back(std::move(top));
    if ((out.otherVolume = readFolder(stack.back(), own.st_dev, out.undetermined))) return out;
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
        if ((out.otherVolume = readFolder(stack.back(), own.st_dev, out.undetermined))) return out;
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
