/*
 * Identifies the program file behind a process, by its link's text or by device and inode number.
 */
#include "Platform/ExecutableLink.hpp"

#include <sys/stat.h>

#include <string>

namespace Platform {

std::string_view withoutDeletedMark(std::string_view exeTarget) {
    static constexpr std::string_view kDeleted = " (deleted)";
    if (exeTarget.size() > kDeleted.size() && exeTarget.ends_with(kDeleted))
        exeTarget.remove_suffix(kDeleted.size());
    return exeTarget;
}

std::optional<ExecutableId> readExecutableId(pid_t pid, const SystemRoots& roots) {
    if (pid < 1) return std::nullopt;
    const std::string link = roots.proc.native() + "/" + std::to_string(pid) + "/exe";
    struct stat status {};
    // stat follows the link to the running file itself, so a file already deleted or replaced on
    // disk still gives its id.
    if (::stat(link.c_str(), &status) != 0) return std::nullopt;
    return ExecutableId{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace Platform
