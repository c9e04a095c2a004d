// Reads a file's extended attributes by name, never following a symbolic link.
#include "Platform/ExtendedAttributes.hpp"

#include <sys/xattr.h>

#include <cerrno>

namespace Platform {

// Each round asks for the list's size with a null buffer, then reads into a buffer of that size. A
// list that grows in between makes the second call fail with ERANGE and starts a new round, four
// at most.
std::optional<std::vector<std::string>> extendedAttributeNames(const std::string& target) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        ssize_t need = ::llistxattr(target.c_str(), nullptr, 0);
        if (need < 0) {
            // A file system without extended attributes simply has none.
            if (errno == ENOTSUP) return std::vector<std::string>{};
            return std::nullopt;
        }
        if (need == 0) return std::vector<std::string>{};
        std::string buffer(static_cast<std::size_t>(need), '\0');
        ssize_t got = ::llistxattr(target.c_str(), buffer.data(), buffer.size());
        if (got < 0 && errno == ERANGE) continue;  // grew between the two calls
        if (got != need) return std::nullopt;
        std::vector<std::string> names;
        std::size_t start = 0;
        // The names arrive as one run of null-ended strings. For "user.a" and "user.b", 14 bytes,
        // the nulls at 6 and 13 each close a name; the extra step at 14 finds start already 14 and
        // adds nothing.
        for (std::size_t i = 0; i <= buffer.size(); ++i) {
            if (i == buffer.size() || buffer[i] == '\0') {
                if (i > start) names.emplace_back(buffer.substr(start, i - start));
                start = i + 1;
            }
        }
        return names;
    }
    return std::nullopt;
}

std::optional<std::string> extendedAttribute(const std::string& target, const std::string& name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        ssize_t need = ::lgetxattr(target.c_str(), name.c_str(), nullptr, 0);
        if (need < 0) return std::nullopt;
        std::string buffer(static_cast<std::size_t>(need), '\0');
        // An attribute that is present but empty gives an empty string, while a missing one gives
        // nullopt.
        if (need == 0) return buffer;
        ssize_t got = ::lgetxattr(target.c_str(), name.c_str(), buffer.data(), buffer.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got != need) return std::nullopt;
        return buffer;
    }
    return std::nullopt;
}

}  // namespace Platform
