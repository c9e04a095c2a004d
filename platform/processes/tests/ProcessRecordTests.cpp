#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "Platform/ProcessRecord.hpp"

using Platform::parseProcessStat;
using Platform::ProcessStat;

TEST(ProcessRecordTest, ParsesStatLines) {
    const std::string tail = " 0 -1 4194560 10 0 0 0 5 6 0 0 20 0 1 0 987654 123456 78 0";
    struct Case {
        std::string line;
        std::optional<ProcessStat> stat;
    };
    const std::vector<Case> cases{
        {"42 (bash) S 41 42 40" + tail, ProcessStat{"bash", 41, 40, 987654}},
        {"42 (a) b (c)) R 1 42 42" + tail, ProcessStat{"a) b (c)", 1, 42, 987654}},
        {"2 (kthreadd) S 0 0 0" + tail, ProcessStat{"kthreadd", 0, 0, 987654}},
        {"42 () S 1 42 42" + tail, ProcessStat{"", 1, 42, 987654}},
        {"42 (bash) S 41 42 40 0 -1", std::nullopt},
        {"42 (bash) S x 42 40" + tail, std::nullopt},
        {"42 bash S 41 42 40" + tail, std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parseProcessStat(c.line), c.stat);
    }
}

TEST(ProcessRecordTest, ReadsThisProcess) {
    const auto record = Platform::readProcessRecord(::getpid());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->stat.ppid, ::getppid());
    EXPECT_EQ(record->stat.session, ::getsid(0));
    EXPECT_EQ(record->realUid, ::getuid());
    ASSERT_TRUE(record->exePath);
    EXPECT_TRUE(record->exePath->ends_with("PlatformTests")) << *record->exePath;
    EXPECT_FALSE(Platform::readProcessRecord(0));
    const auto pids = Platform::listProcessIds();
    EXPECT_TRUE(std::binary_search(pids.begin(), pids.end(), ::getpid()));
    EXPECT_TRUE(Platform::processExists(::getpid()));
}
