#pragma once

#include <string>
#include <string_view>

namespace Platform {

/// `bytes` with every invalid UTF-8 sequence (overlong forms, surrogates, code points
/// above U+10FFFF, truncated sequences) replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view bytes);

}  // namespace Platform
