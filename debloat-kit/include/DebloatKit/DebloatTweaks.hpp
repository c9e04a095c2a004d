#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "DebloatKit/DebloatTweak.hpp"

namespace DebloatKit {

/// The library's version text.
inline constexpr std::string_view version = "0.1.0";

/// The fixed, compiled-in catalogue of tweaks.
namespace DebloatTweaks {

/// The ten tweaks in catalogue order; built once and never changed.
const std::vector<DebloatTweak>& all();

/// The tweaks of one category, in catalogue order; never empty.
std::vector<DebloatTweak> tweaks(DebloatTweak::Category category);

/// The catalogue tweak that writes `key` in `domain`, or null when the pair is not
/// in the catalogue. The engine only ever touches pairs this finds.
const DebloatTweak* find(std::string_view domain, std::string_view key);

}  // namespace DebloatTweaks

/// The number of tweaks in the catalogue.
std::size_t tweakCount();

}  // namespace DebloatKit
