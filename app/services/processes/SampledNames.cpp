#include "SampledNames.hpp"

namespace ZelkorPro {

std::string sampledName(const std::vector<MonitorKit::ProcessGroup>& groups, std::int32_t pid,
                        std::uint64_t startTicks, const std::string& fallback) {
    for (const auto& group : groups)
        for (const auto& member : group.members)
            // The start time tells the sampled process from a newcomer under its pid.
            if (member.pid == pid && startTicks != 0 && member.startTicks == startTicks) return member.name;
    return fallback;
}

}  // namespace ZelkorPro
