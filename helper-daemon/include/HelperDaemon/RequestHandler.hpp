#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "HelperDaemon/HelperService.hpp"

namespace HelperDaemon {

/// Answers one request of the daemon socket (see Platform::HelperWire) from the
/// service. No value for a request without a known "method", which closes the
/// connection; a "perform" whose "command" is missing or does not decode is
/// answered (false, "Malformed command"). readState answers the journal's state and
/// whether the journal is untrusted.
std::optional<nlohmann::json> handleRequest(HelperService& service, const nlohmann::json& request);

}  // namespace HelperDaemon
