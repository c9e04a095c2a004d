#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>

#include "ZelkorTest/FixtureFiles.hpp"
#include "ZelkorTest/QueueExecutor.hpp"
#include "ZelkorTest/TempDir.hpp"

namespace DiskCleanTest {

namespace fs = std::filesystem;

using ZelkorTest::QueueExecutor;

class TempDir : public ZelkorTest::TempDir {
public:
    TempDir() : ZelkorTest::TempDir("diskclean") {}
};

/// Writes `bytes` of data dated `ageDays` before now.
inline void writeAged(const fs::path& path, std::size_t bytes, double ageDays) {
    ZelkorTest::writeDated(path, bytes, ZelkorTest::daysBefore(std::chrono::system_clock::now(), ageDays));
}

/// Dates `path` and everything below it (folders included) `ageDays` before now.
inline void ageTree(const fs::path& path, double ageDays) {
    const auto when = ZelkorTest::daysBefore(std::chrono::system_clock::now(), ageDays);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
        ZelkorTest::setTimes(it->path(), when);
    ZelkorTest::setTimes(path, when);
}

}  // namespace DiskCleanTest
