#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace ZelkorPro {

/// The per-process hardware facts the CPU and GPU tables show where Linux tells
/// them: which kind of core a process last ran on (only on hybrid processors, whose
/// kernel lists the kinds in <sys>/devices/cpu_core/cpus and cpu_atom/cpus), and
/// which processes are clients of a GPU (DRM descriptors with client usage in their
/// fdinfo). Readers block on /proc and /sys: call them off the GUI thread.
namespace InspectorHardware {

/// 'P' or 'E' by CPU number; empty on a processor with one kind of core.
std::map<int, char> readCoreKinds(const Platform::SystemRoots& roots = {});

/// The CPU the process last ran on: field 39 of a stat line, counted after the
/// last ")" (the name may hold blanks and parentheses); absent when missing.
std::optional<int> parseLastCpu(std::string_view statLine);
std::optional<int> readLastCpu(std::int32_t pid, const Platform::SystemRoots& roots = {});

/// The processes holding a DRM client open (a /dev/dri/ descriptor whose fdinfo
/// carries drm-client-id); absent when no such descriptor could be read at all.
std::optional<std::set<std::int32_t>> readGpuClientPids(const Platform::SystemRoots& roots = {});

/// One probe's answers for the pids asked about.
struct Facts {
    std::map<int, char> coreKinds;
    std::map<std::int32_t, int> lastCpu;
    std::optional<std::set<std::int32_t>> gpuClients;
    bool operator==(const Facts&) const = default;
};

/// Reads the facts for `pids` (last CPU only when the processor is hybrid).
Facts probe(const std::vector<std::int32_t>& pids, bool wantCores, bool wantGpu, const Platform::SystemRoots& roots = {});

}  // namespace InspectorHardware
}  // namespace ZelkorPro
