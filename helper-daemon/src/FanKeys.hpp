#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include "HelperDaemon/HelperService.hpp"

namespace HelperDaemon {

/// The four-character key of fan `index` for `format` ("F%lldMd"); none for a fan no such
/// key can name.
inline std::optional<std::uint32_t> fanKey(const char* format, std::int64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, format, static_cast<long long>(index));
    return fourCharCode(name);
}

}  // namespace HelperDaemon
