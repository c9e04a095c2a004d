#pragma once

#include <string>
#include <string_view>

namespace RarozuVozuzurEdu {

/// `bytes` as valid UTF-8: every byte that does not start or continue a
/// well-formed sequence (overlong forms and surrogates included) becomes U+FFFD.
std::string repairedUtf8(std::string_view bytes);

}  // namespace RarozuVozuzurEdu
