#pragma once

#include <string>
#include <string_view>

namespace PrivilegedHelperKit::CallerPolicy {

/// The requirement a client must meet, in the code-signing requirement language:
/// anchor apple generic and identifier "<clientBundleID>" and certificate
/// leaf[subject.OU] = "<teamID>". Values are inserted verbatim.
std::string clientRequirement(std::string_view teamID, std::string_view clientBundleID);
/// The daemon's own requirement: identifier "com.ostrival.zelkor.pro.helper" and the team.
std::string helperRequirement(std::string_view teamID);
/// Exactly ten user-perceived characters, each an uppercase letter or a numeric character.
bool isValidTeamID(std::string_view teamID);
/// clientRequirement with the built-in team and application identifiers.
std::string configuredClientRequirement();
/// helperRequirement with the built-in team identifier.
std::string configuredHelperRequirement();
/// Whether the built-in team identifier is valid; the daemon refuses every caller when not.
bool isConfigured();

}  // namespace PrivilegedHelperKit::CallerPolicy
