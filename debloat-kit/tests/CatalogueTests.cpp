/*
 * Pins the tweak catalogue: its order, its size, its identifiers and how its entries compare.
 * Other tests pick tweaks by position, so moving an entry changes what they exercise.
 */
#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "DebloatKit/DebloatTweaks.hpp"

using namespace DebloatKit;

TEST(Catalogue, CategoriesPartitionTheCatalogueInOrder) {
    const std::vector<std::pair<DebloatTweak::Category, std::size_t>> expected{
        {DebloatTweak::Category::analytics, 2},
        {DebloatTweak::Category::advertising, 2},
        {DebloatTweak::Category::nagPopups, 2},
        {DebloatTweak::Category::backgroundUpdaters, 3},
        {DebloatTweak::Category::appleIntelligence, 1},
    };
    ASSERT_EQ(allCategories.size(), expected.size());
    std::vector<DebloatTweak> concatenated;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(allCategories[i], expected[i].first);
        const auto section = DebloatTweaks::tweaks(expected[i].first);
        EXPECT_EQ(section.size(), expected[i].second) << rawValue(expected[i].first);
        concatenated.insert(concatenated.end(), section.begin(), section.end());
    }
    // Joining the sections in category order must give the full list again, so no tweak may be
    // left out, repeated or placed between those of another category. The sizes add up as 2 + 2 +
    // 2 + 3 + 1 = 10.
    EXPECT_EQ(concatenated, DebloatTweaks::all());
    EXPECT_EQ(tweakCount(), 10u);
    EXPECT_EQ(version, "0.1.0");

    const auto updaters = DebloatTweaks::tweaks(DebloatTweak::Category::backgroundUpdaters);
    // The three categories before the updaters hold 2 + 2 + 2 = 6 tweaks, so the updaters take
    // positions 6 to 8.
    EXPECT_EQ(updaters[0], DebloatTweaks::all()[6]);
    EXPECT_EQ(updaters[2], DebloatTweaks::all()[8]);
    EXPECT_EQ(displayName(DebloatTweak::Category::analytics), "Analytics & Diagnostics");
    EXPECT_EQ(rawValue(DebloatTweak::Category::nagPopups), "nagPopups");
}

TEST(Catalogue, IdsAreDistinctAndSharedDomainsDifferByKey) {
    const auto& all = DebloatTweaks::all();
    std::set<std::string> ids;
    for (const auto& tweak : all) ids.insert(tweak.id());
    // A set drops duplicates, so a repeated id would make it smaller than the catalogue.
    EXPECT_EQ(ids.size(), all.size());
    EXPECT_EQ(all[3].id(), "com.apple.AdLib/forceLimitAdTracking");
    EXPECT_EQ(all[2].domain, all[3].domain);
    EXPECT_EQ(all[1].key, "Siri Data Sharing Opt-In Status");
    // Compares addresses: find() must point into the catalogue itself, not at an equal copy.
    EXPECT_EQ(DebloatTweaks::find("com.apple.AdLib", "forceLimitAdTracking"), &all[3]);
    EXPECT_EQ(DebloatTweaks::find("com.apple.AdLib", "somethingElse"), nullptr);
}

TEST(Catalogue, EqualityAndHashCoverEveryField) {
    auto a = DebloatTweaks::all()[0];
    auto b = a;
    b.appliedValue = "crashreport";
    EXPECT_NE(a, b);
    std::unordered_set<DebloatTweak> set{a, b, a};
    // Three insertions leave two elements, since the second a is a duplicate and b differs only in
    // its applied value.
    EXPECT_EQ(set.size(), 2u);
}
