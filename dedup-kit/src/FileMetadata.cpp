// Reads a file's status, flags, extended attributes and ACL, and removes the fold's own temporaries.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <vector>

#include "DedupKit/FileSystem.hpp"
#include "PathAt.hpp"
#include "Platform/ExtendedAttributes.hpp"
#include "Platform/FileStatus.hpp"

namespace DedupKit::FileSystem {

using detail::openAt;
using detail::openRegularFileAt;
using detail::PathAt;
using detail::UniqueFd;

namespace {

// Turns a path into a snapshot of what the file system records about a file besides its contents,
// and names what differs between two snapshots. Calls that take a path first resolve it with
// openAt to a parent directory descriptor and a name, and the later steps work from that pair. A
// failed step gives nullopt instead of a partly filled result. Status for the Stat type is limited
// to regular files, while metadata also accepts other kinds.
constexpr const char* kAclAccess = "system.posix_acl_access";
constexpr const char* kAclDefault = "system.posix_acl_default";

// XFS shows its on-disk form of the same ACL to root as trusted attributes; they
// follow the ACL and are never copied on their own.
bool isAclName(const std::string& name) {
    return name == kAclAccess || name == kAclDefault || name == "trusted.SGI_ACL_FILE" ||
           name == "trusted.SGI_ACL_DEFAULT";
}

std::optional<Platform::FileStatus> statusAt(const PathAt& at) {
    return Platform::fileStatusAt(at.parent.get(), at.name);
}

// The on-disk POSIX ACL: a 4-byte version (2) and 8-byte entries {tag, perm, id}.
std::optional<std::string> aclText(const std::string& raw) {
    // Only a header followed by whole entries passes: 28 bytes is three entries, 30 is refused. A
    // bare 4-byte header passes and ends as an empty string.
    if (raw.size() < 4 || (raw.size() - 4) % 8 != 0) return std::nullopt;
    std::string text;
    bool extended = false;
    for (std::size_t off = 4; off < raw.size(); off += 8) {
        std::uint16_t tag, perm;
        std::uint32_t id;
        // Copied out because a char buffer promises neither the alignment nor the type that a cast
        // pointer would need.
        std::memcpy(&tag, raw.data() + off, 2);
        std::memcpy(&perm, raw.data() + off + 2, 2);
        std::memcpy(&id, raw.data() + off + 4, 4);
        std::string entry;
        switch (tag) {
            case 0x01:
                entry = "user::";
                break;
            case 0x02:
                // The id stays a number, so the text does not depend on the user database. Tag 2,
                // perm 6 and id 1000 give "user:1000:rw-".
                entry = "user:" + std::to_string(id) + ":";
                extended = true;
                break;
            case 0x04:
                entry = "group::";
                break;
            case 0x08:
                entry = "group:" + std::to_string(id) + ":";
                extended = true;
                break;
            case 0x10:
                entry = "mask::";
                extended = true;
                break;
            case 0x20:
                entry = "other::";
                break;
            default:
                // One unknown tag rejects the whole ACL, and through readAttributes the whole
                // snapshot, so a rule that cannot be expressed is not silently dropped.
                return std::nullopt;
        }
        entry += (perm & 4) ? 'r' : '-';
        entry += (perm & 2) ? 'w' : '-';
        entry += (perm & 1) ? 'x' : '-';
        if (!text.empty()) text += ',';
        text += entry;
    }
    // An ACL of the three base entries says no more than the mode bits.
    if (!extended) return std::string{};
    return text;
}

}  // namespace

// readAttributes skips these names, so they never count as a difference between snapshots it
// filled. xattrNames and xattr do not filter by them.
const std::set<std::string>& ignoredXattrs() {
    static const std::set<std::string> names{"com.apple.provenance"};
    return names;
}

// Makes no system call of its own, so a caller that already holds a status can convert it.
// Directories, symbolic links and devices give nullopt.
std::optional<Stat> statOf(const Platform::FileStatus& sx) {
    if (!S_ISREG(sx.mode)) return std::nullopt;
    Stat s;
    s.device = static_cast<std::int64_t>(sx.device);
    s.inode = sx.inode;
    s.size = sx.size;
    s.links = sx.links;
    s.flags = static_cast<std::uint32_t>(sx.attributes & statusFlagBits);
    s.uid = sx.uid;
    s.blocks = sx.blocks;
    // 0 stands for a mount id that the status did not supply.
    s.mount = sx.mount.value_or(0);
    s.mountRoot = sx.mountRoot;
    s.mtime = sx.modified;
    s.ctime = sx.changed;
    return s;
}

std::optional<Stat> statAt(const PathAt& at) {
    auto sx = statusAt(at);
    if (!sx) return std::nullopt;
    return statOf(*sx);
}

std::optional<Stat> stat(const std::string& path) {
    auto at = openAt(path);
    if (!at) return std::nullopt;
    return statAt(*at);
}

// Needs the file opened, so one that cannot be opened gives nullopt here, where metadata falls
// back to the status bits.
std::optional<std::uint32_t> inodeFlags(const std::string& path) {
    auto at = openAt(path);
    if (!at) return std::nullopt;
    auto fd = openRegularFileAt(*at);
    if (!fd) return std::nullopt;
    return Platform::inodeFlagsOf(fd.get());
}

namespace {

// The extended attributes and ACL of the object `target` names, into `m`.
bool readAttributes(const std::string& target, Metadata& m) {
    auto names = Platform::extendedAttributeNames(target);
    // On false, m may already hold some attributes; both callers then discard it.
    if (!names) return false;
    for (const auto& name : *names) {
        if (ignoredXattrs().count(name)) continue;
        if (isAclName(name)) {
            // The default ACL and the XFS forms are dropped here, before the general branch below
            // could store them as ordinary attributes.
            if (name != kAclAccess) continue;
            auto raw = Platform::extendedAttribute(target, name);
            // An attribute that was listed but can no longer be read fails the whole read;
            // skipping it would hide a difference.
            if (!raw) return false;
            auto text = aclText(*raw);
            if (!text) return false;
            // Empty text leaves m.acl untouched, so a file with only base entries compares equal
            // to one without an ACL.
            if (!text->empty()) m.acl = *text;
            continue;
        }
        auto value = Platform::extendedAttribute(target, name);
        if (!value) return false;
        m.xattrs.emplace(name, std::move(*value));
    }
    return true;
}

// Fills only what the status knows; flags, ACL and extended attributes are left to the callers.
Metadata statusPart(const Platform::FileStatus& sx) {
    Metadata m;
    m.mode = sx.mode;
    m.uid = sx.uid;
    m.gid = sx.gid;
    if (sx.born) m.created = sx.born->tv_sec;
    m.modified = sx.modified.tv_sec;
    m.modifiedNanos = sx.modified.tv_nsec;
    return m;
}

}  // namespace

std::optional<Metadata> metadata(const std::string& path) {
    auto at = openAt(path);
    if (!at) return std::nullopt;
    auto sx = statusAt(*at);
    if (!sx) return std::nullopt;
    Metadata m = statusPart(*sx);
    if (S_ISREG(sx->mode)) {
        auto fd = openRegularFileAt(*at);
        // Without read access the flags come from the status, which knows all but no-CoW.
        m.flags = fd ? Platform::inodeFlagsOf(fd.get())
                     : static_cast<std::uint32_t>(sx->attributes & statusFlagBits);
    }
    if (!readAttributes(at->procPath(), m)) return std::nullopt;
    return m;
}

// For callers that already have the status and flags. Both must describe the object at names,
// since only the attributes are read here.
std::optional<Metadata> metadataOf(const Platform::FileStatus& status, std::uint32_t flags, const PathAt& at) {
    Metadata m = statusPart(status);
    m.flags = flags;
    if (!readAttributes(at.procPath(), m)) return std::nullopt;
    return m;
}

// An empty result means that no compared field differs; the creation time is not compared. Fixed
// labels come first, then attribute names in sorted order, as in "owner, flags, user.tag".
std::string differences(const Metadata& a, const Metadata& b) {
    std::vector<std::string> parts;
    if (a.mode != b.mode) parts.emplace_back("permissions");
    if (a.uid != b.uid || a.gid != b.gid) parts.emplace_back("owner");
    if (a.flags != b.flags) parts.emplace_back("flags");
    if (a.modified != b.modified || a.modifiedNanos != b.modifiedNanos) parts.emplace_back("dates");
    if (a.added != b.added) parts.emplace_back("date added");
    if (a.acl != b.acl) parts.emplace_back("ACL");
    // Names from both sides are merged, so an attribute present on just one side is reported, and
    // one present on both is checked once.
    std::set<std::string> names;
    for (const auto& [k, v] : a.xattrs) names.insert(k);
    for (const auto& [k, v] : b.xattrs) names.insert(k);
    for (const auto& name : names) {
        auto ia = a.xattrs.find(name);
        auto ib = b.xattrs.find(name);
        if (ia == a.xattrs.end() || ib == b.xattrs.end() || ia->second != ib->second) parts.push_back(name);
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += ", ";
        out += p;
    }
    return out;
}

std::optional<std::vector<std::string>> xattrNames(const std::string& path) {
    auto at = openAt(path);
    if (!at) return std::nullopt;
    return Platform::extendedAttributeNames(at->procPath());
}

std::optional<std::string> xattr(const std::string& path, const std::string& name) {
    auto at = openAt(path);
    if (!at) return std::nullopt;
    return Platform::extendedAttribute(at->procPath(), name);
}

void removeFoldTemp(const std::string& path) {
    // This check must stay first, because the steps below delete the file and may clear its
    // protective flags.
    if (!isFoldTemporary(detail::lastComponent(path))) return;
    auto at = openAt(path);
    if (!at) return;
    // A file that is already gone counts as removed.
    if (::unlinkat(at->parent.get(), at->name.c_str(), 0) == 0 || errno == ENOENT) return;
    // An immutable or append-only temporary: its flags go, then the file. Only ever on
    // the engine's own fold temporary (checked by name above).
    if (UniqueFd fd = openRegularFileAt(*at)) Platform::clearInodeFlags(fd.get());
    ::unlinkat(at->parent.get(), at->name.c_str(), 0);
}

}  // namespace DedupKit::FileSystem
