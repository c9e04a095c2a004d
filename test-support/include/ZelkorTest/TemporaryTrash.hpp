#pragma once

#include <cstdlib>
#include <filesystem>

#include "ZelkorTest/TempDir.hpp"

namespace ZelkorTest {

/// GLib reads $HOME and $XDG_DATA_HOME once per process: a test run that moves files
/// to the Trash points both at a temporary home before anything calls into GIO, so no
/// test ever touches the real Trash.
struct TemporaryTrash {
    TempDir dir{"trash-home"};
    TemporaryTrash() {
        ::setenv("HOME", (dir / "user").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "user/data").c_str(), 1);
        std::filesystem::create_directories(dir / "user/data");
    }
};

/// The process's temporary Trash home, made on first use.
inline const TemporaryTrash& temporaryTrash() {
    static const TemporaryTrash trash;
    return trash;
}

}  // namespace ZelkorTest
