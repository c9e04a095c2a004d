#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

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
    ZelkorTest::writeDated(path, bytes, ZelkorTest::daysBefore(fixedNow(), ageDays));
}

inline void writeText(const fs::path& path, const std::string& text) { ZelkorTest::writeFile(path, text); }

}  // namespace AICleanTest
