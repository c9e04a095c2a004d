#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ZelkorPro {

/// The stored form of the never-clean list: a compact JSON array of strings with every
/// "/" written as "\/". File names are bytes, not always UTF-8: a byte that is not part
/// of a valid UTF-8 sequence is written as the escape of the lone surrogate U+DC00 + byte,
/// which `decodeWhitelist` turns back into that byte, so every path survives unchanged.
std::string encodeWhitelist(const std::vector<std::string>& paths);

/// Reads a JSON array of strings (any valid JSON layout, escapes included). Absent for
/// anything else: not an array, an element that is not a string, trailing text.
std::optional<std::vector<std::string>> decodeWhitelist(std::string_view json);

}  // namespace ZelkorPro
