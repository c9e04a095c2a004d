#pragma once

#include <optional>
#include <string_view>

namespace PrivilegedHelperKit {

/// The next step the install control offers: install the daemon, install it
/// again, open the system's approval settings, or nothing.
enum class HelperAction { install, reinstall, openLoginItems, none };

/// The raw value, equal to the case name.
std::string_view rawValue(HelperAction action);
/// The action of a raw value; exactly the four case names are accepted.
std::optional<HelperAction> helperActionFromRawValue(std::string_view raw);

}  // namespace PrivilegedHelperKit
