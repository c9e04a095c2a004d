#pragma once

#include <optional>
#include <string>
#include <utility>

namespace PrivilegedHelperKit {

/// The outcome of decoding outside data: a value, or the text of why there is none.
template <typename T>
struct Decoded {
    std::optional<T> value;
    std::string error;

    static Decoded success(T v) { return Decoded{std::move(v), {}}; }
    static Decoded failure(std::string why) { return Decoded{std::nullopt, std::move(why)}; }
    bool ok() const { return value.has_value(); }
};

}  // namespace PrivilegedHelperKit
