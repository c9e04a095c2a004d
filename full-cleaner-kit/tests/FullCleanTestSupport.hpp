#pragma once

#include <cstddef>
#include <filesystem>

#include "ZelkorTest/FixtureFiles.hpp"
#include "ZelkorTest/QueueExecutor.hpp"
#include "ZelkorTest/TempDir.hpp"

namespace FullCleanTest {

namespace fs = std::filesystem;

using ZelkorTest::fixedNow;
using ZelkorTest::QueueExecutor;
using ZelkorTest::writeExecutable;

class TempDir : public ZelkorTest::TempDir {
public:
    TempDir() : ZelkorTest::TempDir("fullclean") {}
};

/// Writes `bytes` of data and dates the file `ageDays` before fixedNow().
inline void writeAged(const fs::path& path, std::size_t bytes, double ageDays) {
    ZelkorTest::writeDated(path, bytes, ZelkorTest::daysBefore(fixedNow(), ageDays));
}

}  // namespace FullCleanTest
