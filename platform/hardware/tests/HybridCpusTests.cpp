/*
 * Checks that the hybrid CPU reader returns both core lists or nothing, by writing the two cpus
 * files into a fresh tree for each row.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CpuList.hpp"
#include "TempDir.hpp"

TEST(HybridCpusTest, BothKindsOrNone) {
    struct Case {
        const char* name;
        std::optional<std::string> core;  // absent: the file does not exist
        std::optional<std::string> atom;
        std::optional<Platform::HybridCpus> expected;
    };
    // In the first row "0-3,8" expands to 0, 1, 2, 3 and 8. In the last, "7-4" runs backwards, and
    // that voids the valid core list beside it too.
    const std::vector<Case> cases{
        {"hybrid", "0-3,8\n", "4-7\n", Platform::HybridCpus{{0, 1, 2, 3, 8}, {4, 5, 6, 7}}},
        {"one kind only", "0-7\n", std::nullopt, std::nullopt},
        {"no PMU folders", std::nullopt, std::nullopt, std::nullopt},
        {"empty list", "0-3\n", "\n", std::nullopt},
        {"malformed list", "0-3\n", "7-4\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformTest::TempDir dir;
        const Platform::SystemRoots roots{dir / "proc", dir / "sys", dir / "etc"};
        const auto put = [&](const char* pmu, const std::optional<std::string>& text) {
            // No text means no folder either, which differs from the "\n" row, where the file
            // exists but lists no CPU.
            if (!text) return;
            std::filesystem::create_directories(roots.sys / "devices" / pmu);
            std::ofstream(roots.sys / "devices" / pmu / "cpus") << *text;
        };
        put("cpu_core", c.core);
        put("cpu_atom", c.atom);
        EXPECT_EQ(Platform::readHybridCpus(roots), c.expected);
    }
}
