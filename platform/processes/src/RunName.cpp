#include "Platform/RunName.hpp"

#include <unistd.h>

#include <charconv>
#include <fstream>

#include "Platform/ProcessStatLine.hpp"

namespace Platform {

namespace {

std::string bootId(const SystemRoots& roots) {
    std::ifstream file(roots.proc / "sys/kernel/random/boot_id");
    std::string id;
    std::getline(file, id);
    // A boot id is a UUID: anything else (a fixture's junk, a missing file) names no boot.
    if (id.size() != 36 || id.find(':') != std::string::npos) return {};
    return id;
}

template <typename T>
bool parseNumber(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::string ownRunName(const SystemRoots& roots) {
    const pid_t pid = ::getpid();
    const auto started = readProcessStartTicks(pid, roots);
    return bootId(roots) + ':' + std::to_string(pid) + ':' + (started ? std::to_string(*started) : std::string());
}

bool runIsAlive(std::string_view name, const SystemRoots& roots) {
    const std::size_t first = name.find(':');
    const std::size_t second = first == std::string_view::npos ? first : name.find(':', first + 1);
    if (second == std::string_view::npos) return false;
    const std::string boot = bootId(roots);
    if (boot.empty() || name.substr(0, first) != boot) return false;
    pid_t pid = 0;
    std::uint64_t started = 0;
    if (!parseNumber(name.substr(first + 1, second - first - 1), pid) || pid < 1) return false;
    if (!parseNumber(name.substr(second + 1), started)) return false;
    const auto now = readProcessStartTicks(pid, roots);
    return now && *now == started;
}

}  // namespace Platform
