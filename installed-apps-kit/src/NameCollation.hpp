#pragma once

#include <memory>
#include <string>

namespace InstalledAppsKit {

/// Orders names as a file manager does: letters without regard to case, runs of
/// digits by their value. Falls back to byte order when ICU has no collator.
class NameCollation {
public:
    NameCollation();
    ~NameCollation();
    bool less(const std::string& a, const std::string& b) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace InstalledAppsKit
