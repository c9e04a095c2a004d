#pragma once

#include <optional>
#include <string>
#include <vector>

#include "BaseKit/Sentence.hpp"

namespace Platform {

/// Removing the distribution's packages through PackageKit on the system bus. The
/// daemon asks the administrator through polkit; nothing here needs root. Every call
/// blocks until PackageKit has finished (or `timeoutSeconds` has passed): call it off
/// the GUI thread.
namespace PackageManager {

/// What one PackageKit transaction came to.
struct Outcome {
    /// Absent exactly when the transaction finished with success; else why, in words the
    /// interface translates (PackageKit's own words as outside text).
    std::optional<BaseKit::Sentence> error;
    /// The packages the transaction named (for a simulated removal, everything that
    /// would be removed), as "name" without version or architecture, in the daemon's order.
    std::vector<std::string> packages;
};

/// Whether PackageKit can be reached at all: absent when it can, else why not
/// ("no system bus", "PackageKit is not installed").
std::optional<std::string> unavailableReason();

/// The packages a removal of `names` would take away, dependents included, without
/// changing anything.
Outcome simulateRemoval(const std::vector<std::string>& names, double timeoutSeconds = 120.0);

/// Removes `names` and the installed packages that depend on them (what
/// `simulateRemoval` listed). The package files go; configuration stays, as apt's remove.
Outcome remove(const std::vector<std::string>& names, double timeoutSeconds = 600.0);

/// Removes exactly `names` (what a simulation listed, confirmed by the user): PackageKit
/// refuses rather than take any package not named, such as a dependent installed since.
Outcome removeExactly(const std::vector<std::string>& names, double timeoutSeconds = 600.0);

/// The command a user can run instead where PackageKit is missing.
std::string removalCommand(const std::vector<std::string>& names);

}  // namespace PackageManager
}  // namespace Platform
