/*
 * Shared fixtures for the clean-kit tests: a temporary folder, files with a chosen age, text files
 * and a git runner. Ages are counted back from fixedNow(), so a test gets the ages it wrote when
 * the code under test reads that same clock.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "CommandKit/CommandRunner.hpp"
#include "ZelkorTest/FixtureFiles.hpp"
#include "ZelkorTest/QueueExecutor.hpp"
#include "ZelkorTest/TempDir.hpp"

namespace AICleanTest {

namespace fs = std::filesystem;

using ZelkorTest::drain;
using ZelkorTest::fixedNow;
using ZelkorTest::QueueExecutor;

class TempDir : public ZelkorTest::TempDir {
public:
    TempDir() : ZelkorTest::TempDir("aiclean") {}
};

/// Writes `bytes` of data, dated `ageDays` before fixedNow().
inline void writeAged(const fs::path& path, std::size_t bytes, double ageDays = 0) {
    // With `ageDays` 91 the file is dated 91 days before fixedNow(), whatever the real date.
    ZelkorTest::writeDated(path, bytes, ZelkorTest::daysBefore(fixedNow(), ageDays));
}

inline void writeText(const fs::path& path, const std::string& text) { ZelkorTest::writeFile(path, text); }

/// Runs the installed git in `repo`, with a fixed author and no user configuration.
inline void git(const fs::path& repo, std::vector<std::string> args) {
    // `-C` goes ahead of the subcommand, so callers pass just what follows `git -C repo`.
    std::vector<std::string> full{"-C", repo.string()};
    full.insert(full.end(), args.begin(), args.end());
    const auto r = CommandKit::CommandRunner::run("/usr/bin/git", full, 20.0, 1 << 20,
                                                  CommandKit::Environment{{"GIT_AUTHOR_NAME", "t"},
                                                                          {"GIT_AUTHOR_EMAIL", "t@t"},
                                                                          {"GIT_COMMITTER_NAME", "t"},
                                                                          {"GIT_COMMITTER_EMAIL", "t@t"},
                                                                          {"HOME", repo.string()},
                                                                          {"PATH", "/usr/bin:/bin"}});
    // A failed assertion here returns from this helper, not from the calling test, which goes on.
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
}

}  // namespace AICleanTest
