#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace BaseKit {

/// The length of the valid UTF-8 sequence that starts at `at` (1 to 4), or 0 when the
/// byte there starts none: overlong forms, surrogates, code points above U+10FFFF and
/// truncated sequences are not valid.
std::size_t validUtf8Length(std::string_view bytes, std::size_t at);

/// Whether all of `bytes` is valid UTF-8 in that sense.
bool isValidUtf8(std::string_view bytes);

/// `bytes` with every invalid UTF-8 sequence (overlong forms, surrogates, code points
/// above U+10FFFF, truncated sequences) replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view bytes);

/// Appends the UTF-8 form of the code point `cp` (no check: callers pass valid ones).
void appendUtf8(std::string& out, char32_t cp);

}  // namespace BaseKit
