/*
 * Chooses a policy from signs of a sandbox in the environment or on disk, and prepares the private
 * folders the journal needs. The support folder is checked first, and the journal folder is
 * attempted only if that succeeds; failure there is silent, so callers learn nothing from it.
 */
#include "DedupKit/DedupContext.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

#include "Platform/Xdg.hpp"
#include "Platform/OwnProcess.hpp"

extern char** environ;

namespace DedupKit {

const DedupPolicy DedupPolicy::unsandboxed{300, true, false, false, 200'000'000};
const DedupPolicy DedupPolicy::sandboxed{3600, false, true, true, 200'000'000};

DedupPolicy DedupPolicy::currentFor(char** environment, const std::filesystem::path& flatpakInfo) {
    static constexpr char kName[] = "APP_SANDBOX_CONTAINER_ID=";
    for (char** e = environment; e && *e; ++e) {
        // Compares without the terminating NUL, so any value matches, even an empty one.
        if (std::strncmp(*e, kName, sizeof kName - 1) == 0) return sandboxed;
    }
    // With an error code the lookup doesn't throw; a failed one counts as absent.
    std::error_code ec;
    if (!flatpakInfo.empty() && std::filesystem::exists(flatpakInfo, ec)) return sandboxed;
    return unsandboxed;
}

DedupPolicy DedupPolicy::current() { return currentFor(environ, "/.flatpak-info"); }

DedupContext DedupContext::standard() {
    return DedupContext{Platform::Xdg::appDataDir() / "Dedup", DedupPolicy::unsandboxed};
}

void DedupContext::ensureJournalFolder() const {
    // Both folders are private from their first moment: the journal names the user's files.
    if (!ensurePrivateSupportFolder()) return;
    // The umask can strip bits from mkdir's mode, hence chmod; an existing folder keeps its mode.
    if (::mkdir(journalFolder().c_str(), 0700) == 0) ::chmod(journalFolder().c_str(), 0700);
}

bool DedupContext::ensurePrivateSupportFolder() const {
    if (supportDirectory.empty() || !supportDirectory.is_absolute()) return false;
    if (!Platform::Xdg::ensurePrivateDir(supportDirectory)) return false;
    struct stat st {};
    // lstat doesn't follow a symlink, so the directory test below refuses one.
    if (::lstat(supportDirectory.c_str(), &st) != 0) return false;
    // Mode 0775 is refused (0775 & 022 = 020), while 0755 passes and is tightened to 0700 below.
    if (!S_ISDIR(st.st_mode) || st.st_uid != Platform::ownUserId() || (st.st_mode & 022) != 0) return false;
    // Earlier versions made it readable by others; ours, so it is made private again.
    if ((st.st_mode & 077) != 0 && ::chmod(supportDirectory.c_str(), 0700) != 0) return false;
    return true;
}

}  // namespace DedupKit
