#pragma once

// Installed applications as they lie on disk, for the tests of every Kit that asks what
// is installed. The test executable links libplist.
#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

#include "ZelkorTest/FixtureFiles.hpp"

namespace ZelkorTest {

namespace fs = std::filesystem;

using PlistValue = std::variant<std::string, std::int64_t>;

/// A property list dictionary in XML or binary form, made by libplist.
inline std::string makePlist(const std::map<std::string, PlistValue>& entries, bool binary) {
    plist_t dict = plist_new_dict();
    for (const auto& [key, value] : entries) {
        if (const auto* s = std::get_if<std::string>(&value))
            plist_dict_set_item(dict, key.c_str(), plist_new_string(s->c_str()));
        else
            plist_dict_set_item(dict, key.c_str(), plist_new_uint(static_cast<uint64_t>(std::get<std::int64_t>(value))));
    }
    char* data = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(dict, &data, &length);
    else
        plist_to_xml(dict, &data, &length);
    std::string out(data, length);
    std::free(data);
    plist_free(dict);
    return out;
}

inline void makeBundle(const fs::path& bundle, const std::map<std::string, PlistValue>& info, bool binary = false) {
    writeFile(bundle / "Contents/Info.plist", makePlist(info, binary));
}

/// A Flatpak deployment: app/<id>/current -> <arch>/stable, stable/active -> <commit>.
inline fs::path makeFlatpak(const fs::path& installation, const std::string& id, const std::string& metadata,
                            const std::string& arch = "x86_64") {
    const fs::path app = installation / "app" / id;
    const fs::path deploy = app / arch / "stable" / "0123abcd";
    fs::create_directories(deploy / "files");
    fs::create_directory_symlink("0123abcd", app / arch / "stable" / "active");
    fs::create_directory_symlink(arch + "/stable", app / "current");
    writeFile(deploy / "metadata", metadata);
    return deploy;
}

}  // namespace ZelkorTest
