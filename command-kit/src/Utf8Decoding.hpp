#pragma once

#include <string>
#include <string_view>

namespace CommandKit {

/// Decodes bytes as UTF-8 and returns well-formed UTF-8: each maximal subpart of an
/// ill-formed sequence becomes one U+FFFD, the way ICU and Foundation replace them.
/// NUL bytes are kept.
std::string decodeUtf8Lossy(std::string_view bytes);
/// The same, handing `bytes` back unchanged (no copy) when they are already well-formed.
std::string decodeUtf8Lossy(std::string&& bytes);

}  // namespace CommandKit
