#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CommandKit/CommandRunner.hpp"

namespace DiskCleanTest {

namespace fs = std::filesystem;

inline const char* kGit = "/usr/bin/git";

/// Runs the installed git with a fixed identity and no user or system config, so the
/// repositories come out the same on every machine.
inline CommandKit::CommandResult git(const fs::path& dir, std::vector<std::string> args) {
    std::vector<std::string> full{"-C", dir.string(), "-c", "protocol.file.allow=always"};
    full.insert(full.end(), args.begin(), args.end());
    CommandKit::Environment env{{"GIT_CONFIG_NOSYSTEM", "1"},       {"HOME", dir.string()},
                                {"GIT_AUTHOR_NAME", "t"},           {"GIT_AUTHOR_EMAIL", "t@example.invalid"},
                                {"GIT_COMMITTER_NAME", "t"},        {"GIT_COMMITTER_EMAIL", "t@example.invalid"},
                                {"PATH", "/usr/bin:/bin"},          {"LC_ALL", "C"}};
    auto result = CommandKit::CommandRunner::run(kGit, full, 60.0, CommandKit::CommandRunner::defaultOutputLimit, env);
    EXPECT_EQ(result.exitCode, 0) << "git " << args.front() << ": " << result.stderrText;
    return result;
}

inline void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

/// `git ls-files -z` of the repository at `dir`, in index order.
inline std::vector<std::string> lsFiles(const fs::path& dir) {
    const std::string out = git(dir, {"ls-files", "-z"}).stdoutText;
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < out.size()) {
        const auto end = out.find('\0', start);
        paths.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

/// A repository with nested folders, a file name with non-ASCII letters and a long
/// shared prefix (which version 4 compresses).
inline void fillRepository(const fs::path& dir) {
    write(dir / "README.md", "r\n");
    write(dir / "src/app/main.c", "int main;\n");
    write(dir / "src/app/util.c", "u\n");
    write(dir / "src/lib/deeply/nested/folder/file.txt", "d\n");
    write(dir / "target/keep.txt", "k\n");
    write(dir / "docs/caf\xC3\xA9.txt", "c\n");
    write(dir / std::string(300, 'n'), "long\n");
    git(dir, {"add", "-A"});
    git(dir, {"commit", "-q", "-m", "init"});
}

}  // namespace DiskCleanTest
