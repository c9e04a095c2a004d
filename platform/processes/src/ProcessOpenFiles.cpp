/*
 * Walks the descriptor folders of the listed processes to find which files they hold open, either
 * by the path a descriptor links to or by write access. Processes come from listProcessIds in
 * ascending order. They may end during the walk, so whatever cannot be read is skipped, and a
 * result covers just what this user may see.
 */
#include "Platform/ProcessOpenFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>

#include "Platform/AtomicFile.hpp"
#include "Platform/FolderListing.hpp"
#include "Platform/ProcessRecord.hpp"
#include "Platform/ProcessStatLine.hpp"

namespace Platform {

// The prefix is compared as plain text, not by path component: "/run/a" also matches "/run/ab".
// End it with a slash to stay inside one folder.
std::vector<OpenFile> readOpenFilesUnder(std::string_view targetPrefix, const SystemRoots& roots) {
    std::vector<OpenFile> found;
    for (pid_t pid : listProcessIds(roots)) {
        const std::string folder = roots.proc.native() + "/" + std::to_string(pid) + "/fd";
        const auto names = listFolderNames(folder, HiddenEntries::include);
        if (!names) continue;
        std::vector<OpenFile> ofProcess;
        for (const std::string& name : *names) {
            int fd = 0;
            auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), fd);
            // The whole name must be a number, which leaves out "." and "..".
            if (error != std::errc{} || end != name.data() + name.size()) continue;
            char buffer[4096];
            const std::string link = folder + "/" + std::string(name);
            const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
            // readlink does not report truncation, so a target that fills the buffer may be cut
            // and is dropped.
            if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) continue;
            std::string_view target(buffer, static_cast<std::size_t>(n));
            if (target.starts_with(targetPrefix)) ofProcess.push_back({pid, fd, std::string(target)});
        }
        // Folder order is not numeric; sorting here makes the result ordered by pid, then by fd.
        std::sort(ofProcess.begin(), ofProcess.end(), [](const OpenFile& a, const OpenFile& b) { return a.fd < b.fd; });
        found.insert(found.end(), ofProcess.begin(), ofProcess.end());
    }
    return found;
}

std::vector<FileOpenForWriting> readFilesOpenForWriting(const SystemRoots& roots) {
    std::vector<FileOpenForWriting> found;
    for (pid_t pid : listProcessIds(roots)) {
        const std::string base = roots.proc.native() + "/" + std::to_string(pid);
        const auto names = listFolderNames(base + "/fd", HiddenEntries::include);
        if (!names) continue;  // another user's process, or gone
        for (const std::string& name : *names) {
            int fd = 0;
            auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), fd);
            if (error != std::errc{} || end != name.data() + name.size()) continue;
            // Sockets, pipes and anonymous inodes (most of a desktop's descriptors) name
            // no path: one link read tells them apart, before the open and read of the
            // descriptor's info that a file needs.
            char target[2];
            if (::readlink((base + "/fd/" + std::string(name)).c_str(), target, sizeof target) <= 0 ||
                target[0] != '/')
                continue;
            auto info = readFile(base + "/fdinfo/" + std::string(name));
            if (!info) continue;
            const auto at = info->find("flags:");
            if (at == std::string::npos) continue;
            // The kernel prints flags in octal, and 6 is the length of "flags:". For 0100002 the
            // access mode bits are 2, O_RDWR, so the descriptor counts as writable.
            const unsigned long flags = std::strtoul(info->c_str() + at + 6, nullptr, 8);
            if ((flags & O_ACCMODE) != O_WRONLY && (flags & O_ACCMODE) != O_RDWR) continue;
            struct stat st {};
            // stat through the descriptor link reaches the open file itself, even if its name was
            // since removed or given to another file.
            if (::stat((base + "/fd/" + std::string(name)).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            // Device and inode identify the file whatever its name. A file held by several
            // descriptors appears once for each.
            found.push_back({st.st_dev, st.st_ino});
        }
    }
    return found;
}

// An empty string stands for a process that is gone or whose stat line cannot be parsed.
std::string readProcessComm(pid_t pid, const SystemRoots& roots) {
    auto stat = readFile(roots.proc / std::to_string(pid) / "stat");
    if (!stat) return {};
    const auto line = parseProcessStatLine(*stat);
    return line ? std::string(line->comm()) : std::string();
}

}  // namespace Platform
