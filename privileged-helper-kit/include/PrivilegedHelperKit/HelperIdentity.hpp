#pragma once

#include <string_view>

namespace PrivilegedHelperKit {

/// The identifiers that the application and the root daemon share. They never
/// change at run time; the daemon's caller policy is built from them.
namespace HelperIdentity {

/// The daemon's service name: its systemd unit prefix and the name it logs.
inline constexpr std::string_view machServiceName = "com.ostrival.zelkor.pro.helper";
/// The application's identifier, the only client the daemon serves.
inline constexpr std::string_view appBundleID = "com.ostrival.zelkor.pro";
/// The team identifier that signs both executables (ten characters).
inline constexpr std::string_view teamID = "ZLKR7Q2X9M";
/// The version of the request/reply protocol the daemon speaks.
inline constexpr int protocolVersion = 1;

}  // namespace HelperIdentity
}  // namespace PrivilegedHelperKit
