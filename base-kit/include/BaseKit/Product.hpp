#pragma once

namespace BaseKit {

/// The product's name as programs and files spell it: in the user agent of its requests,
/// its folders and its keyring items.
inline constexpr const char* productName = "ZelkorPro";

/// The product's reverse-domain identifier, the prefix of its keyring items, its URL
/// scheme and its helper's service names.
inline constexpr const char* productIdentifier = "com.ostrival.zelkor.pro";

}  // namespace BaseKit
