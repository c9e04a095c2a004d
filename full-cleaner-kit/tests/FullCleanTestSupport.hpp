#pragma once

#include <plist/plist.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

/// An ".app" bundle whose Info.plist (XML or binary) states `identifier`.
inline void writeInfoPlist(const fs::path& app, const std::string& identifier, bool binary) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string(identifier.c_str()));
    char* data = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(dict, &data, &length);
    else
        plist_to_xml(dict, &data, &length);
    fs::create_directories(app / "Contents");
    std::ofstream(app / "Contents/Info.plist", std::ios::binary).write(data, length);
    std::free(data);
    plist_free(dict);
}

/// A Flatpak application deployed in `installation` as flatpak lays it out.
inline void makeFlatpak(const fs::path& installation, const std::string& id) {
    const fs::path deploy = installation / "app" / id / "current/active";
    fs::create_directories(deploy / "files");
    std::ofstream(deploy / "metadata") << "[Application]\nname=" << id << "\n";
}

}  // namespace FullCleanTest
