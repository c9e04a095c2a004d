#include "DedupKit/DedupContext.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

#include "Platform/Xdg.hpp"

extern char** environ;

namespace DedupKit {

const DedupPolicy DedupPolicy::unsandboxed{300, true, false, false, 200'000'000};
const DedupPolicy DedupPolicy::sandboxed{3600, false, true, true, 200'000'000};

DedupPolicy DedupPolicy::currentFor(char** environment, const std::filesystem::path& flatpakInfo) {
    static constexpr char kName[] = "APP_SANDBOX_CONTAINER_ID=";
    for (char** e = environment; e && *e; ++e) {
        if (std::strncmp(*e, kName, sizeof kName - 1) == 0) return sandboxed;
    }
    std::error_code ec;
    if (!flatpakInfo.empty() && std::filesystem::exists(flatpakInfo, ec)) return sandboxed;
    return unsandboxed;
}

DedupPolicy DedupPolicy::current() { return currentFor(environ, "/.flatpak-info"); }

DedupContext DedupContext::standard() {
    return DedupContext{Platform::Xdg::appDataDir() / "Dedup", DedupPolicy::unsandboxed};
}

void DedupContext::ensureJournalFolder() const {
    std::error_code ec;
    std::filesystem::create_directories(journalFolder(), ec);
}

bool DedupContext::ensurePrivateSupportFolder() const {
    if (supportDirectory.empty() || !supportDirectory.is_absolute()) return false;
    if (!Platform::Xdg::ensurePrivateDir(supportDirectory)) return false;
    struct stat st {};
    if (::lstat(supportDirectory.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 022) == 0;
}

}  // namespace DedupKit
