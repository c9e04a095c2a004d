#include <gtest/gtest.h>

#include "FullCleanerKit/FullCleanModel.hpp"

namespace {

using namespace FullCleanerKit;

TEST(FullCleanModel, CategoriesRoundTripOnlyByExactCaseName) {
    ASSERT_EQ(allFullCleanCategories().size(), 9u);
    EXPECT_EQ(allFullCleanCategories().front(), FullCleanCategory::userSystemCaches);
    EXPECT_EQ(allFullCleanCategories().back(), FullCleanCategory::launchServices);
    for (FullCleanCategory c : allFullCleanCategories()) {
        EXPECT_EQ(fullCleanCategoryFromRawValue(rawValue(c)), c);
        EXPECT_EQ(requiresTool(c).has_value(),
                  c == FullCleanCategory::homebrewCache || c == FullCleanCategory::goBuildCache);
        EXPECT_EQ(isReportOnly(c), c == FullCleanCategory::launchServices);
        EXPECT_FALSE(displayName(c).empty());
    }
    for (const char* wrong : {"UserSystemCaches", "user SystemCaches", "userSystemCaches ", ""})
        EXPECT_FALSE(fullCleanCategoryFromRawValue(wrong).has_value()) << wrong;
    EXPECT_EQ(requiresTool(FullCleanCategory::homebrewCache), "brew");
    EXPECT_EQ(requiresTool(FullCleanCategory::goBuildCache), "go");
    EXPECT_TRUE(cleanupReachBeyondItem(FullCleanCategory::homebrewCache).has_value());
    EXPECT_FALSE(cleanupReachBeyondItem(FullCleanCategory::goBuildCache).has_value());
}

TEST(FullCleanModel, ItemsResultsAndSizes) {
    const auto a = FullCleanItem::make("/h/x", "x", 10, std::nullopt, FullCleanCategory::appLeftovers, false);
    const auto b = FullCleanItem::make("/h/x", "x", 10, std::nullopt, FullCleanCategory::appLeftovers, false);
    EXPECT_NE(a, b);
    const FullCleanItem copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_NE(a.id.toString(), b.id.toString());
    EXPECT_EQ(a.id.toString().size(), 36u);

    const auto empty = FullCleanScanResult::make(FullCleanCategory::goBuildCache, {});
    EXPECT_EQ(empty.totalSize(), 0);
    EXPECT_EQ(empty.itemCount(), 0u);
    EXPECT_EQ(FullCleanScanResult::make(FullCleanCategory::appLeftovers, {a, b}).totalSize(), 20);

    const std::pair<std::int64_t, const char*> sizes[] = {
        {0, "0 bytes"},         {1, "1 byte"},           {999, "999 bytes"},          {1000, "1 KB"},
        {1'499, "1 KB"},        {1'500'000, "1.5 MB"},   {3'450'000'000, "3.45 GB"}, {2'000'000'000'000, "2 TB"},
    };
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(fileByteCount(bytes), text) << bytes;
    EXPECT_EQ(FullCleanItem::make("/z", "z", 0, std::nullopt, FullCleanCategory::appLeftovers, false).formattedSize(),
              "0 bytes");
}

TEST(FullCleanModel, StatesCompareByCaseAndPayload) {
    using namespace FullCleanStates;
    EXPECT_NE(FullCleanState{Failed{"a"}}, FullCleanState{Failed{"b"}});
    EXPECT_EQ(FullCleanState{Failed{"a"}}, FullCleanState{Failed{"a"}});
    EXPECT_NE(FullCleanState{Idle{}}, FullCleanState{Completed{}});
    EXPECT_NE((FullCleanState{Scanning{1, 9, FullCleanCategory::appLeftovers}}),
              (FullCleanState{Scanning{1, 9, FullCleanCategory::goBuildCache}}));
    const std::pair<FullCleanState, bool> busy[] = {
        {{Scanning{}}, true}, {{Cleaning{}}, true}, {{Cleaned{}}, false},
        {{Failed{}}, false},  {{Idle{}}, false},    {{Completed{}}, false},
    };
    for (const auto& [state, expected] : busy) EXPECT_EQ(state.isBusy(), expected);
}

}  // namespace
