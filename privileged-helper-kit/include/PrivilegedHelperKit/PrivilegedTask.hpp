#pragma once

#include <string>
#include <vector>

namespace PrivilegedHelperKit {

/// One fixed root maintenance task: the identifier the application sends and the
/// complete argument vector (program path first) the daemon runs for it.
struct PrivilegedTask {
    std::string id;
    std::vector<std::string> argv;

    bool operator==(const PrivilegedTask&) const = default;
};

}  // namespace PrivilegedHelperKit
