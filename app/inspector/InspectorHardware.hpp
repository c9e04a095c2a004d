#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace ZelkorPro {

/// The per-process hardware facts the CPU and GPU tables show where Linux tells
/// them: which kind of core a process last ran on (only on hybrid processors), and
/// which processes are clients of a GPU (Platform::readDrmClientPids). Readers
/// block on /proc and /sys: call them off the GUI thread.
namespace InspectorHardware {

/// 'P' or 'E' by CPU number; empty on a processor with one kind of core.
std::map<int, char> readCoreKinds(const Platform::SystemRoots& roots = {});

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
