#pragma once

#include <string_view>
#include <vector>

#include "DebloatKit/ConfigProfile.hpp"
#include "DebloatKit/ProfilesListProvider.hpp"

namespace DebloatKit {

/// Reads and sorts the installed configuration profiles. Never fails: anything that
/// cannot be read yields fewer profiles.
namespace ConfigProfileInventory {

/// Asks `provider` for the listing and returns its profiles sorted by classification,
/// then by display name in the user's collation ignoring case, stably. Blocks while
/// the provider runs.
std::vector<ConfigProfile> list(ProfilesListProvider& provider);

/// The parsing and sorting of `list` on raw property-list bytes (XML or binary).
std::vector<ConfigProfile> parse(std::string_view data);

}  // namespace ConfigProfileInventory
}  // namespace DebloatKit
