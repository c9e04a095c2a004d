/*
 * Looks up the current user's home folder in the password database, without consulting HOME, and
 * accepts it only as an absolute path other than the root. A failed lookup and a refused path both
 * come back as nullopt.
 */
#include "Platform/UserHome.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace Platform {

std::optional<std::filesystem::path> acceptableHomeFolder(std::string_view text) {
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // Works on the text alone and resolves no links: "/home/a/../b//" becomes "/home/b/" and then
    // "/home/b", while "/home/.." ends as "/" and is refused.
    std::filesystem::path normal = std::filesystem::path(std::string(text)).lexically_normal();
    std::string form = normal.string();
    while (form.size() > 1 && form.back() == '/') {
        form.pop_back();
    }
    if (form.empty() || form == "/" || form.front() != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(form);
}

std::optional<std::filesystem::path> passwordDatabaseHome() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    struct passwd entry {};
    struct passwd* found = nullptr;
    for (;;) {
        const int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        // Doubling stops once the buffer has reached 1 MiB; a further ERANGE then yields nullopt.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_dir == nullptr) {
            return std::nullopt;
        }
        return acceptableHomeFolder(found->pw_dir);
    }
}

}  // namespace Platform
