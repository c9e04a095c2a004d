/*
 * Finds the systemd service or scope a process belongs to by looking through the components of its
 * cgroup path for a unit name. Reading by pid only fetches the text and hands it to the parser,
 * which uses unitOf to choose the component.
 */
#include "Platform/SystemdUnit.hpp"

#include <iterator>
#include <vector>

#include "Platform/AtomicFile.hpp"
#include "Platform/ProcessCgroup.hpp"

namespace Platform {

namespace {

// systemd allows only these characters in unit names; anything else is a cgroup
// that systemd did not create.
bool isPlainUnitText(std::string_view name) {
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == ':' || c == '-' || c == '_' || c == '.' || c == '\\' || c == '@';
        if (!allowed) return false;
    }
    return true;
}

bool isUnitName(std::string_view name) {
    // The name must be longer than the suffix, so a bare ".service" is no unit. Slices are not
    // accepted.
    for (std::string_view suffix : {std::string_view(".service"), std::string_view(".scope")}) {
        if (name.size() > suffix.size() && name.ends_with(suffix)) return isPlainUnitText(name);
    }
    return false;
}

std::optional<std::string> unitOf(const std::vector<std::string_view>& components) {
    for (auto it = components.rbegin(); it != components.rend(); ++it) {
        if (!isUnitName(*it)) continue;
        // The user manager runs in init.scope inside its own user@UID.service.
        if (*it == "init.scope" && std::next(it) != components.rend() &&
            std::next(it)->starts_with("user@") && isUnitName(*std::next(it))) {
            return std::string(*std::next(it));
        }
        return std::string(*it);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> parseSystemdUnit(std::string_view cgroupText) {
    return parseSystemdCgroup(cgroupText).find(unitOf);
}

std::optional<std::string> readSystemdUnit(pid_t pid, const SystemRoots& roots) {
    if (pid < 1) return std::nullopt;
    const auto text = readFile(roots.proc / std::to_string(pid) / "cgroup");
    if (!text) return std::nullopt;
    return parseSystemdUnit(*text);
}

}  // namespace Platform
