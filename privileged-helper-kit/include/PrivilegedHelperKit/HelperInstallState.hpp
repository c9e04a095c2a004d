#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "PrivilegedHelperKit/HelperAction.hpp"
#include "PrivilegedHelperKit/PrivilegedCommand.hpp"

namespace PrivilegedHelperKit {

/// Where the daemon's installation stands, as the application shows it.
enum class HelperInstallState { notRegistered, requiresApproval, enabled, requiresUpdate, failed };

/// The raw value, equal to the case name.
std::string_view rawValue(HelperInstallState state);
/// The state of a raw value; exactly the five case names are accepted.
std::optional<HelperInstallState> helperInstallStateFromRawValue(std::string_view raw);
/// The status line, e.g. "Installed and running".
std::string_view statusText(HelperInstallState state);
/// The suggested next step for the state.
HelperAction primaryAction(HelperInstallState state);
/// True only for `enabled`.
bool isOperational(HelperInstallState state);

namespace HelperInstallMapper {
/// The install state of a raw service status (0 not registered, 1 enabled,
/// 2 requires approval, 3 not found, anything else failed). An enabled daemon is
/// `requiresUpdate` when its installed build is known and differs from the bundled one.
HelperInstallState map(int statusRawValue, const std::optional<std::string>& installedBuild,
                       std::string_view bundledBuild);
}  // namespace HelperInstallMapper

namespace PrivilegedGate {
/// Whether `command` may be sent in `state`: anything when enabled, otherwise only restore-all.
bool canPerform(const PrivilegedCommand& command, HelperInstallState state);
}  // namespace PrivilegedGate

}  // namespace PrivilegedHelperKit
