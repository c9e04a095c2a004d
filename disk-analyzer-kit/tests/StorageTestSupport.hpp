#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "CommandKit/CommandRunner.hpp"
#include "ZelkorTest/FixtureFiles.hpp"
#include "ZelkorTest/MountNamespace.hpp"
#include "ZelkorTest/TempDir.hpp"

namespace StorageTest {

namespace fs = std::filesystem;

/// A fresh folder below the system temp folder, traversable by everyone (the
/// unreadable-folder tests read it as an unprivileged user).
class TempDir : public ZelkorTest::TempDir {
public:
    TempDir() : ZelkorTest::TempDir("storage", Access::everyoneCanEnter) {}
};

inline void writeFile(const fs::path& path, std::size_t bytes, char fill = 'x') {
    ZelkorTest::writeFilled(path, bytes, fill);
}

/// The process environment plus `extra` (which wins).
inline CommandKit::Environment environmentWith(const CommandKit::Environment& extra) {
    CommandKit::Environment env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : extra) env[k] = v;
    return env;
}

using ZelkorTest::inPrivateMountNamespace;
using ZelkorTest::rerunInMountNamespace;

/// Mounts a small tmpfs at `where` (inside the private namespace only) and unmounts
/// it again when the object goes away, so the temp folder can be removed.
class TmpfsMount {
public:
    explicit TmpfsMount(const fs::path& where) : m_mount(ZelkorTest::ScopedMount::tmpfs(where)) {}
    bool mounted() const { return m_mount.mounted(); }

private:
    ZelkorTest::ScopedMount m_mount;
};

}  // namespace StorageTest
