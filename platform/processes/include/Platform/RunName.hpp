#pragma once

#include <string>
#include <string_view>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// A name for this run of this process that no other run gets, on this boot or a later
/// one: the boot's id, the pid and the pid's start time. What another process may store
/// to say "made by that run", and later ask about with `runIsAlive`.
std::string ownRunName(const SystemRoots& roots = {});

/// Whether the run named `name` (an `ownRunName` of some process) still runs: the same
/// boot, and its pid alive with the same start time. A name that cannot be read, or of
/// another boot, does not run.
bool runIsAlive(std::string_view name, const SystemRoots& roots = {});

}  // namespace Platform
