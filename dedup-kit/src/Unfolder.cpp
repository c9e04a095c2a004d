// Copies the user's shared files apart again: the dedup engine's very job.
#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "DedupKit/Reclaimer.hpp"
#include "PathAt.hpp"

namespace DedupKit::Unfolder {
namespace {

using detail::UniqueFd;

bool copyBytes(int from, int to) {
    constexpr std::size_t kBlock = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[kBlock]);
    for (;;) {
        ssize_t n = ::read(from, buffer.get(), kBlock);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(to, buffer.get() + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += w;
        }
    }
}

// Where the file system can unshare blocks (XFS), the temporary starts as a clone
// and gets private copies of every block inside the kernel; elsewhere its bytes are
// copied through user space. Never copy_file_range: it may share again.
bool privateCopy(int from, int to, std::int64_t size) {
    struct statfs sf {};
    if (size > 0 && ::fstatfs(to, &sf) == 0 && sf.f_type == XFS_SUPER_MAGIC && ::ioctl(to, FICLONE, from) == 0) {
        if (::fallocate(to, FALLOC_FL_UNSHARE_RANGE, 0, size) == 0) return true;
        if (::ftruncate(to, 0) != 0) return false;
    }
    return copyBytes(from, to);
}

}  // namespace

bool unfold(const std::string& path, const DedupContext& context, std::shared_ptr<OpenFiles> openFiles) {
    if (!openFiles) openFiles = std::make_shared<OpenFiles>(context.policy.checksOpenFiles);
    const auto s = FileSystem::stat(path);
    if (!s) return false;
    const auto m = FileSystem::metadata(path);
    if (!m) return false;
    if (openFiles->isOpen(*s)) return false;
    const auto times = FileSystem::times(path);
    auto at = detail::openAt(path);
    if (!times || !at) return false;

    const std::string temp = FileSystem::makeFoldTempPath(path);
    const std::string tempName = detail::lastComponent(temp);
    const auto marker = Safety::markInFlight(temp, context.supportDirectory);
    auto fail = [&] {
        FileSystem::removeFoldTemp(temp);
        Safety::clearInFlight(marker);
        return false;
    };
    UniqueFd out(::openat(at->parent.get(), tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600));
    if (!out) return fail();
    {
        UniqueFd in = detail::openRegularFileAt(*at);
        struct stat st {};
        if (!in || ::fstat(in.get(), &st) != 0 || st.st_ino != s->inode) return fail();
        if (!privateCopy(in.get(), out.get(), s->size) || ::fdatasync(out.get()) != 0) return fail();
    }
    if (::fchown(out.get(), m->uid, m->gid) != 0 || ::fchmod(out.get(), m->mode & 07777) != 0) return fail();
    if (!FileSystem::copyXattrs(path, temp) || !FileSystem::copyAcl(path, temp)) return fail();
    if (m->flags != 0) {
        unsigned int flags = m->flags;
        ::ioctl(out.get(), FS_IOC_SETFLAGS, &flags);
    }
    const timespec keep[2] = {(*times)[2], (*times)[1]};
    if (::futimens(out.get(), keep) != 0 || ::fsync(out.get()) != 0) return fail();
    out.reset();
    const auto copied = FileSystem::metadata(temp);
    if (!copied || !(*copied == *m)) return fail();
    if (!FileSystem::sameContents(temp, path)) return fail();
    const auto again = FileSystem::stat(path);
    if (!again || !(*again == *s)) return fail();
    if (::renameat(at->parent.get(), tempName.c_str(), at->parent.get(), at->name.c_str()) != 0) return fail();
    UniqueFd folder(::openat(at->parent.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
    Safety::clearInFlight(marker);
    return true;
}

}  // namespace DedupKit::Unfolder
