#pragma once

#include <optional>
#include <string>

namespace FullCleanerKit::sweep {

/// The first file of `checkout` with changes git has not committed, untracked or
/// ignored (the user's notes may be ignored), or the checkout itself when git cannot
/// tell; absent when everything is committed or built by the tool that cloned it.
/// Runs git; blocking.
std::optional<std::string> uncommittedFile(const std::string& checkout);

}  // namespace FullCleanerKit::sweep
