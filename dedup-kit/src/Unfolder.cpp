// Gives the user's shared files their own storage again: the dedup engine's very job.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "DedupKit/FileSystem.hpp"
#include "DedupKit/Reclaimer.hpp"
#include "PathAt.hpp"
#include "Platform/FileHandles.hpp"
#include "Platform/PageCache.hpp"
#include "Platform/RangeSharing.hpp"

namespace DedupKit::Unfolder {
namespace {

using detail::UniqueFd;
using Outcome = UnfoldResult::Outcome;

UnfoldResult result(Outcome outcome, std::string reason = {}) { return {outcome, std::move(reason)}; }

std::string errorText(int error) {
    if (error == ENOSPC || error == EDQUOT) return "disk full";
    return std::string("could not copy: ") + std::strerror(error);
}

// An unnamed file on the file's volume: a crash at any moment leaves nothing behind,
// the file system frees it. Its own folder first, else the support folder when that
// lies on the same volume.
UniqueFd privateFile(const detail::PathAt& at, const struct stat& file, const DedupContext& context) {
    auto open = [&](int folder, const char* name) {
        UniqueFd fd = Platform::openUnnamedFile(folder, name);
        struct stat st {};
        if (fd && (::fstat(fd.get(), &st) != 0 || st.st_dev != file.st_dev)) return UniqueFd();
        return fd;
    };
    if (UniqueFd fd = open(at.parent.get(), ".")) return fd;
    if (context.supportDirectory.empty()) return {};
    return open(AT_FDCWD, context.supportDirectory.c_str());
}

using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Writes the bytes read at `offset` into `to`; with `sparse`, blocks of zeros are left
// out, so they stay holes of the unnamed file.
int writeOut(int to, const char* bytes, std::size_t n, std::uint64_t offset, bool sparse) {
    constexpr std::size_t kPage = 4096;
    static const char zeros[kPage] = {};
    for (std::size_t done = 0; done < n;) {
        std::size_t end = n;
        if (sparse) {
            // One run of blocks that are all zeros, or of blocks that are not.
            const auto blockEnd = [&](std::size_t at) {
                return std::min(n, at + kPage - static_cast<std::size_t>((offset + at) % kPage));
            };
            const auto isZero = [&](std::size_t at) {
                return std::memcmp(bytes + at, zeros, blockEnd(at) - at) == 0;
            };
            const bool zero = isZero(done);
            end = blockEnd(done);
            while (end < n && isZero(end) == zero) end = blockEnd(end);
            if (zero) {
                done = end;
                continue;
            }
        }
        while (done < end) {
            ssize_t w = ::pwrite(to, bytes + done, end - done, static_cast<off_t>(offset + done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += static_cast<std::size_t>(w);
        }
    }
    return 0;
}

int copyRange(int from, int to, std::uint64_t offset, std::uint64_t length, bool sparse = false) {
    constexpr std::size_t kBlock = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[kBlock]);
    while (length > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, length));
        ssize_t n = ::pread(from, buffer.get(), want, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EAGAIN;  // shorter than it was a moment ago
        if (int error = writeOut(to, buffer.get(), static_cast<std::size_t>(n), offset, sparse)) return error;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
    }
    return 0;
}

// Calls `each(offset, length, inHole)` for the pieces of a range, split where the
// file's holes before its fold begin and end.
template <typename F>
int byHoles(std::uint64_t offset, std::uint64_t length, const Ranges& holes, F&& each) {
    const std::uint64_t end = offset + length;
    for (const auto& [start, size] : holes) {
        if (offset >= end) break;
        const std::uint64_t holeEnd = start + size;
        if (holeEnd <= offset || start >= end) continue;
        if (start > offset)
            if (int error = each(offset, start - offset, false)) return error;
        const std::uint64_t from = std::max(start, offset), to = std::min(holeEnd, end);
        if (int error = each(from, to - from, true)) return error;
        offset = to;
    }
    return offset < end ? each(offset, end - offset, false) : 0;
}

// The parts of `ranges` that lie in none of `taken` (both sorted, `taken` disjoint).
Ranges without(const Ranges& ranges, const Ranges& taken) {
    Ranges out;
    for (auto [offset, length] : ranges) {
        std::uint64_t at = offset;
        const std::uint64_t end = offset + length;
        for (const auto& [o, l] : taken) {
            if (o + l <= at || o >= end) continue;
            if (o > at) out.emplace_back(at, o - at);
            at = std::max(at, o + l);
        }
        if (at < end) out.emplace_back(at, end - at);
    }
    return out;
}

// One pass: the ranges the file shared with another copy before its fold are shared
// with it again where the bytes are still equal; the other data ranges are copied into
// a private file, and the kernel then shares that copy's fresh storage back into the
// file wherever the bytes are still equal (the kernel compares under its own lock).
// The file is never written: a write another process makes meanwhile lands in the file
// itself, and its range merely comes back "differs", for the next pass.
UnfoldResult unfoldOnce(int file, const detail::PathAt& at, const DedupContext& context,
                        const Ranges& holes, int other, const Ranges& sharedBefore) {
    struct stat before {};
    if (::fstat(file, &before) != 0) return result(Outcome::failed, errorText(errno));
    const auto size = static_cast<std::uint64_t>(before.st_size);
    const auto data = Platform::dataRanges(file, size);
    if (!data) return result(Outcome::failed, "could not read its layout");
    const bool wasCached = Platform::fullyCached(file, before.st_size);
    Ranges again;
    if (other >= 0) {
        // The kernel reads the other copy to compare it: read only for this undo.
        struct stat os {};
        const bool otherCached = ::fstat(other, &os) == 0 && Platform::fullyCached(other, os.st_size);
        Ranges wanted;
        for (auto [offset, length] : sharedBefore)
            if (offset < size) wanted.emplace_back(offset, std::min(length, size - offset));
        std::sort(wanted.begin(), wanted.end());
        for (const auto& [offset, length] : wanted) {
            if (!again.empty() && offset < again.back().first + again.back().second) continue;
            // What the kernel shared before a verdict stays shared; the rest is written.
            std::uint64_t shared = 0;
            const auto error = Platform::dedupeRange(other, file, offset, length, &shared);
            if (!error) shared = length;
            if (shared > 0) again.emplace_back(offset, shared);
        }
        if (!otherCached) ::posix_fadvise(other, 0, 0, POSIX_FADV_DONTNEED);
    }
    const Ranges ranges = without(*data, again);
    UniqueFd copy = privateFile(at, before, context);
    if (!copy) return result(Outcome::failed, "no writable folder on its volume");
    if (::ftruncate(copy.get(), before.st_size) != 0) return result(Outcome::failed, errorText(errno));
    // Where the file had no storage before its fold, zeros it now shares with its keeper
    // stay out of the fresh copy: sharing that hole back leaves the file a hole there.
    for (const auto& [offset, length] : ranges) {
        if (int error = byHoles(offset, length, holes, [&](std::uint64_t o, std::uint64_t l, bool inHole) {
                return copyRange(file, copy.get(), o, l, inHole);
            })) {
            if (error == EAGAIN) return result(Outcome::changed, "file changed during undo");
            return result(Outcome::failed, errorText(error));
        }
    }
    for (const auto& [offset, length] : ranges) {
        if (auto error = Platform::dedupeRange(copy.get(), file, offset, length)) {
            if (*error == "contents differ") return result(Outcome::changed, "file changed during undo");
            struct stat now {};
            // A length the file no longer has is a change too, not a failure.
            if (::fstat(file, &now) == 0 && now.st_size != before.st_size)
                return result(Outcome::changed, "file changed during undo");
            return result(Outcome::failed, *error);
        }
    }
    // Space the file had set aside (preallocated, never written) reads as a hole, so it
    // was not copied; where the fold left it shared (btrfs shares such extents), the
    // file gets its own reservation back, or the undo would free what the owner asked for.
    if (const auto layout = FileSystem::extentsOf(file, before.st_size)) {
        for (const auto& e : *layout) {
            if (!(e.flags & Platform::FileExtents::unwrittenFlag) ||
                !(e.flags & Platform::FileExtents::sharedFlag))
                continue;
            const int error =
                byHoles(e.logical, e.length, holes, [&](std::uint64_t o, std::uint64_t l, bool inHole) {
                    if (inHole) return 0;  // it had none there, and shall not take one now
                    return Platform::reserveSpace(copy.get(), static_cast<off_t>(o), static_cast<off_t>(l));
                });
            if (error) return result(Outcome::failed, errorText(error));
            if (auto error = Platform::dedupeRange(copy.get(), file, e.logical, e.length)) {
                if (*error == "contents differ") return result(Outcome::changed, "file changed during undo");
                return result(Outcome::failed, *error);
            }
        }
    }
    copy.reset();
    // Not made durable file by file: the kernel wrote the fresh copy before sharing it
    // in, and until the sharing is committed the file still holds the same bytes at its
    // keeper's place. The undo commits the volume once before it updates its record.
    // Read once for the undo: the user's working set stays in the cache, not this file.
    if (!wasCached) ::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
    return result(Outcome::restored);
}

}  // namespace

UnfoldResult unfold(const std::string& path, const DedupContext& context,
                    std::shared_ptr<OpenFiles> openFiles,
                    const std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>>& holes,
                    const std::optional<FileIdentity>& identity,
                    const std::optional<SharedBefore>& sharedBefore) {
    if (!openFiles) openFiles = std::make_shared<OpenFiles>(context.policy.checksOpenFiles);
    const auto s = FileSystem::stat(path);
    if (!s) return result(Outcome::skipped, "file is gone");
    auto at = detail::openAt(path);
    if (!at) return result(Outcome::skipped, "file is gone");
    UniqueFd file = detail::openRegularFileAt(*at);
    struct stat st {};
    const bool same = file && ::fstat(file.get(), &st) == 0 && st.st_ino == s->inode &&
                      static_cast<std::int64_t>(st.st_dev) == s->device;
    // Asked of the file the undo works through, once it is known to be the one looked at.
    if (openFiles->isOpen(*s, same ? file.get() : -1)) return result(Outcome::skipped, "open in another app");
    if (!same) return result(Outcome::changed, "file changed during undo");
    // Checked on the descriptor the undo works through: a name changed hands since the
    // look holds another file, which is not this undo's to touch.
    if (identity) {
        const auto now = FileSystem::identityOf(file.get());
        if (!now || !identity->sameFile(*now)) return result(Outcome::skipped, "replaced since the share");
    }
    // The other copy counts only on this volume, and only as another file.
    UniqueFd other = sharedBefore && !sharedBefore->ranges.empty() ? detail::openRegularFile(sharedBefore->with)
                                                                   : UniqueFd{};
    struct stat os {};
    if (other && (::fstat(other.get(), &os) != 0 || os.st_dev != st.st_dev || os.st_ino == st.st_ino)) other.reset();
    UnfoldResult last;
    for (int attempt = 0; attempt < 3; ++attempt) {
        last = unfoldOnce(file.get(), *at, context, holes ? *holes : Ranges{}, other ? other.get() : -1,
                          other ? sharedBefore->ranges : Ranges{});
        if (last.outcome != Outcome::changed) break;
    }
    return last;
}

}  // namespace DedupKit::Unfolder
