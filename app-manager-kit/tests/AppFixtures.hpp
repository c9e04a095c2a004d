/*
 * Gathers the shared test helpers under one namespace, so the tests of this kit need a single
 * using directive and do not depend on where each helper is defined.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

#include "ZelkorTest/FixtureFiles.hpp"
#include "ZelkorTest/InstalledAppFixtures.hpp"
#include "ZelkorTest/QueueExecutor.hpp"
#include "ZelkorTest/TempDir.hpp"

namespace AppTest {

namespace fs = std::filesystem;

// The fixed prefix marks the folders these tests create.
class TempDir : public ZelkorTest::TempDir {
public:
    TempDir() : ZelkorTest::TempDir("appmgr") {}
};

using ZelkorTest::drain;
using ZelkorTest::QueueExecutor;
using ZelkorTest::writeFile;

using ZelkorTest::makeBundle;
using ZelkorTest::makeFlatpak;
using ZelkorTest::makePlist;
using ZelkorTest::PlistValue;

inline std::string readFileText(const fs::path& path) { return ZelkorTest::readFile(path); }

}  // namespace AppTest
