#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace MonitorKit {

/// A neural-engine client label (ANESampler::clientLabel) read back into the name shown
/// and the pid. "imageworker (PID 412)": the name before the last "(", the pid from
/// the last word inside it (none when that is not a number). "pid 5, a,b" (a creator
/// text the sampler left as it was): the pid after "pid", the name after the first
/// comma. Any other label is all name.
struct ANEClientLabel {
    std::string name;
    std::optional<std::int32_t> pid;
};
ANEClientLabel parseANEClientLabel(std::string_view label);

}  // namespace MonitorKit
