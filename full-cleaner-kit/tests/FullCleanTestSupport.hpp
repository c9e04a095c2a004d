#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "ZelkorTest/FixtureFiles.hpp"
#include "ZelkorTest/InstalledAppFixtures.hpp"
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

/// An ".app" bundle whose Info.plist (XML or binary) states `identifier`.
inline void writeInfoPlist(const fs::path& app, const std::string& identifier, bool binary) {
    ZelkorTest::makeBundle(app, {{"CFBundleIdentifier", identifier}}, binary);
}

/// A Flatpak application deployed in `installation` as flatpak lays it out.
inline void makeFlatpak(const fs::path& installation, const std::string& id) {
    ZelkorTest::makeFlatpak(installation, id, "[Application]\nname=" + id + "\n");
}

}  // namespace FullCleanTest
