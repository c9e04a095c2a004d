#include "InspectorHardware.hpp"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

#include "Platform/CpuList.hpp"
#include "Platform/DrmGpuStats.hpp"
#include "Platform/ProcessOpenFiles.hpp"

namespace ZelkorPro::InspectorHardware {

namespace {

std::optional<std::string> readText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::map<int, char> readCoreKinds(const Platform::SystemRoots& roots) {
    const auto performance = readText(roots.sys / "devices/cpu_core/cpus");
    const auto efficiency = readText(roots.sys / "devices/cpu_atom/cpus");
    if (!performance || !efficiency) return {};
    const auto p = Platform::parseCpuList(*performance);
    const auto e = Platform::parseCpuList(*efficiency);
    if (!p || !e || p->empty() || e->empty()) return {};
    std::map<int, char> kinds;
    for (int cpu : *p) kinds[cpu] = 'P';
    for (int cpu : *e) kinds[cpu] = 'E';
    return kinds;
}

std::optional<int> parseLastCpu(std::string_view line) {
    const auto close = line.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    // After ") " come field 3 (state) onwards; field 39 is the 37th of them.
    std::string_view rest = line.substr(close + 1);
    int field = 2;
    std::size_t at = 0;
    while (at < rest.size()) {
        while (at < rest.size() && rest[at] == ' ') ++at;
        if (at >= rest.size()) break;
        std::size_t end = rest.find(' ', at);
        if (end == std::string_view::npos) end = rest.size();
        ++field;
        if (field == 39) {
            int cpu = 0;
            const auto word = rest.substr(at, end - at);
            auto [ptr, error] = std::from_chars(word.data(), word.data() + word.size(), cpu);
            if (error != std::errc{} || cpu < 0) return std::nullopt;
            if (ptr != word.data() + word.size() && *ptr != '\n') return std::nullopt;
            return cpu;
        }
        at = end;
    }
    return std::nullopt;
}

std::optional<int> readLastCpu(std::int32_t pid, const Platform::SystemRoots& roots) {
    if (pid <= 0) return std::nullopt;
    const auto text = readText(roots.proc / std::to_string(pid) / "stat");
    if (!text) return std::nullopt;
    return parseLastCpu(*text);
}

std::optional<std::set<std::int32_t>> readGpuClientPids(const Platform::SystemRoots& roots) {
    std::optional<std::set<std::int32_t>> pids;
    for (const auto& file : Platform::readOpenFilesUnder("/dev/dri/", roots)) {
        const auto text = readText(roots.proc / std::to_string(file.pid) / "fdinfo" / std::to_string(file.fd));
        if (!text) continue;
        if (!pids) pids.emplace();
        if (Platform::parseDrmFdinfo(*text)) pids->insert(file.pid);
    }
    return pids;
}

Facts probe(const std::vector<std::int32_t>& pids, bool wantCores, bool wantGpu, const Platform::SystemRoots& roots) {
    Facts facts;
    if (wantCores) {
        facts.coreKinds = readCoreKinds(roots);
        if (!facts.coreKinds.empty())
            for (auto pid : pids)
                if (auto cpu = readLastCpu(pid, roots)) facts.lastCpu[pid] = *cpu;
    }
    if (wantGpu) facts.gpuClients = readGpuClientPids(roots);
    return facts;
}

}  // namespace ZelkorPro::InspectorHardware
