/*
 * Pins the built-in rule tables for cleanable data and for models, along with the parsing of raw
 * names and the basic behaviour of item records. The checks read the tables directly and touch no
 * files, so adding, removing or reordering a rule means updating the numbers here.
 */
#include <gtest/gtest.h>

#include <map>

#include "AICleanKit/AICleanModel.hpp"
#include "AICleanKit/AIModelModel.hpp"

namespace {

using namespace AICleanKit;

TEST(AICleanRulesTest, TableShape) {
    const auto& rules = AICleanRules::all();
    ASSERT_EQ(rules.size(), 43u);
    EXPECT_EQ(AICleanRules::toolCount(), 30u);
    EXPECT_EQ(toolCount(), 30u);
    std::map<AICleanDataKind, int> byKind;
    for (const AICleanRule& rule : rules) {
        byKind[rule.kind] += 1;
        EXPECT_TRUE(rule.perChild) << rule.id();
        // Only chat sessions wait for their retention; nothing else has one.
        EXPECT_EQ(rule.retentionDays.has_value(), rule.kind == AICleanDataKind::sessions) << rule.id();
        // Rules without a retention pass through the fallback, so this only demands that a
        // retention, where present, is 90.
        EXPECT_EQ(rule.retentionDays.value_or(90), 90);
    }
    // Aider keeps its chats in each project: its home folder gives only its tag caches.
    EXPECT_EQ(byKind[AICleanDataKind::cache], 25);
    // With the caches, the counts give 25 + 7 + 4 + 7 = 43, the whole table, so no rule has
    // another kind such as oldVersions.
    EXPECT_EQ(byKind[AICleanDataKind::sessions], 7);
    EXPECT_EQ(byKind[AICleanDataKind::worktrees], 4);
    EXPECT_EQ(byKind[AICleanDataKind::logs], 7);
    // Fixed positions make the order of the table part of what is tested.
    EXPECT_EQ(rules[7].id(), "Cursor/cache/Library/Application Support/Cursor/Cache");
    EXPECT_EQ(rules[8].id(), "Cursor/cache/Library/Application Support/Cursor/CachedData");
    EXPECT_EQ(rules[24].relativePath, ".config/TabNine");
}

TEST(AICleanRulesTest, KindsParseOnlyExactRawValues) {
    // Matching is case-sensitive, and the empty string is no kind.
    const std::vector<std::pair<std::string, std::optional<AICleanDataKind>>> cases = {
        {"cache", AICleanDataKind::cache},       {"oldVersions", AICleanDataKind::oldVersions},
        {"sessions", AICleanDataKind::sessions}, {"Cache", std::nullopt},
        {"Chat Sessions", std::nullopt},         {"", std::nullopt},
    };
    for (const auto& [raw, kind] : cases) EXPECT_EQ(aiCleanDataKindFromRawValue(raw), kind) << raw;
    for (AICleanDataKind kind : allAICleanDataKinds())
        EXPECT_EQ(keepsRestoreCopy(kind), kind == AICleanDataKind::sessions);
}

TEST(AICleanRecordsTest, ItemsAndGroups) {
    const auto a = AICleanItem::make("/h/x", "Codex", AICleanDataKind::cache, "Cache: x", 10, std::nullopt, true);
    const auto b = AICleanItem::make("/h/x", "Codex", AICleanDataKind::cache, "Cache: x", 10, std::nullopt, true);
    // Equal arguments still give separate ids, and two such items do not compare equal.
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(AICleanToolGroup::make("Codex", {}).totalSize(), 0);
    EXPECT_EQ(AICleanToolGroup::make("Codex", {a, b}).totalSize(), 20);
}

TEST(AIModelRulesTest, TableShape) {
    const auto& rules = AIModelRules::all();
    // Beside the tools' model folders, llama.cpp's download folder, sentence-transformers'
    // and Jan's data folder in the home folder.
    ASSERT_EQ(rules.size(), 19u);
    EXPECT_EQ(AIModelRules::toolCount(), 12u);
    EXPECT_EQ(modelToolCount(), 12u);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        // 50 * 1024 * 1024 bytes, the same minimum for each rule.
        EXPECT_EQ(rules[i].minSizeBytes, 52'428'800);
        // Only the rule at index 1 is not applied per child.
        EXPECT_EQ(rules[i].perChild, i != 1) << rules[i].id();
    }
    EXPECT_EQ(aiModelProvenanceFromRawValue("derived"), AIModelProvenance::derived);
    EXPECT_EQ(aiModelProvenanceFromRawValue("Derived"), std::nullopt);
    EXPECT_TRUE(isSafeToPreselect(AIModelProvenance::redownloadable));
    EXPECT_FALSE(isSafeToPreselect(AIModelProvenance::derived));
    EXPECT_FALSE(isSafeToPreselect(AIModelProvenance::userProvided));
}

}  // namespace
