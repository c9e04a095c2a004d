#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace DebloatKit {

/// One reversible tweak: a single user-defaults value that applying writes as text.
/// Equality and hashing cover all six fields.
struct DebloatTweak {
    /// The sections of the tweaks screen, in display order.
    enum class Category { analytics, advertising, nagPopups, backgroundUpdaters, appleIntelligence };

    std::string title;
    std::string detail;
    std::string domain;
    std::string key;
    std::string appliedValue;
    Category category = Category::analytics;

    /// `domain`, "/", `key`: the row identity on screen (the journal uses a different key).
    std::string id() const { return domain + "/" + key; }

    bool operator==(const DebloatTweak&) const = default;
};

/// Every category in declaration order.
inline constexpr std::array<DebloatTweak::Category, 5> allCategories{
    DebloatTweak::Category::analytics, DebloatTweak::Category::advertising, DebloatTweak::Category::nagPopups,
    DebloatTweak::Category::backgroundUpdaters, DebloatTweak::Category::appleIntelligence};

/// The stable raw value of a category ("analytics", "nagPopups", ...).
std::string_view rawValue(DebloatTweak::Category category);
/// The English section heading of a category.
std::string_view displayName(DebloatTweak::Category category);

}  // namespace DebloatKit

template <>
struct std::hash<DebloatKit::DebloatTweak> {
    std::size_t operator()(const DebloatKit::DebloatTweak& tweak) const noexcept;
};
