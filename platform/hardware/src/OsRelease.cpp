/*
 * Finds a name and version for the running operating system. The os-release text is parsed into a
 * map, and for each part the first non-empty of several keys is taken. If the file cannot be read
 * or yields no name, the kernel's own name and release from uname are used instead.
 */
#include "Platform/OsRelease.hpp"

#include <sys/utsname.h>

#include "BaseKit/Utf8Sanitize.hpp"
#include "Platform/AtomicFile.hpp"
#include "SysfsRead.hpp"

namespace Platform {

namespace {

// Single-quoted text is taken literally, while in double quotes a backslash is dropped and the
// character after it kept, so "a\"b" becomes a"b. A value without a matching pair of quotes is
// returned unchanged.
std::string unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        return std::string(value.substr(1, value.size() - 2));
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
    value = value.substr(1, value.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out.push_back(value[i]);
    }
    return out;
}

std::string firstPresent(const std::map<std::string, std::string>& fields,
                         std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        auto it = fields.find(key);
        if (it != fields.end() && !it->second.empty()) return it->second;
    }
    return {};
}

}  // namespace

std::map<std::string, std::string> parseOsRelease(std::string_view text) {
    std::map<std::string, std::string> fields;
    while (!text.empty()) {
        std::size_t newline = text.find('\n');
        std::string_view line = SysfsRead::trim(text.substr(0, newline));
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (line.empty() || line.front() == '#') continue;
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0) continue;
        // A key that occurs twice keeps its last value.
        fields[std::string(line.substr(0, equals))] = BaseKit::sanitizeUtf8(unquote(line.substr(equals + 1)));
    }
    return fields;
}

OperatingSystemName readOperatingSystemName(const SystemRoots& roots) {
    if (auto text = readFile(roots.etc / "os-release")) {
        auto fields = parseOsRelease(*text);
        OperatingSystemName result{firstPresent(fields, {"NAME", "ID"}),
                                   firstPresent(fields, {"VERSION", "VERSION_ID", "BUILD_ID"})};
        // A version found without a name is dropped too, so name and version come from the same
        // source.
        if (!result.name.empty()) return result;
    }
    struct utsname names {};
    if (::uname(&names) != 0) return {"Linux", ""};
    return {BaseKit::sanitizeUtf8(names.sysname), BaseKit::sanitizeUtf8(names.release)};
}

}  // namespace Platform
