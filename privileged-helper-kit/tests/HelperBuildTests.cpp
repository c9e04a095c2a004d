/*
 * Checks the digest of a program file against the system's sha256sum, and the rule that decides
 * from two digests whether the running daemon is current.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "CommandKit/CommandRunner.hpp"
#include "PrivilegedHelperKit/HelperBuild.hpp"

using namespace PrivilegedHelperKit;
namespace fs = std::filesystem;

TEST(HelperBuildTest, FileDigestAgreesWithSha256sum) {
    // The process id keeps test runs going on at the same time from sharing a file.
    const fs::path file = fs::temp_directory_path() / ("helper-build-" + std::to_string(::getpid()));
    {
        // The inner scope closes the stream, so all bytes are written before either side reads the
        // file.
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 200'000; ++i) out.put(static_cast<char>(i * 7));  // several read buffers
    }
    auto digest = HelperBuild::fileDigest(file);
    auto tool = CommandKit::CommandRunner::run("/usr/bin/sha256sum", {file.string()}, 30);
    // Removed before the assertions, so a failure leaves no file behind and the last check finds
    // the path missing.
    fs::remove(file);
    ASSERT_TRUE(digest);
    ASSERT_TRUE(tool.succeeded()) << tool.combinedOutput();
    // sha256sum prints 64 hex digits and then the file name.
    EXPECT_EQ(*digest, tool.stdoutText.substr(0, 64));
    EXPECT_FALSE(HelperBuild::fileDigest(file));
}

TEST(HelperBuildTest, DaemonIsCurrentTable) {
    struct Case { std::optional<std::string> reported, shipped; bool current; };
    const Case cases[] = {
        {std::nullopt, "aa", false},    // an older daemon that reports no digest
        {std::nullopt, std::nullopt, false},
        {"aa", "aa", true},
        {"aa", "bb", false},            // the package now ships another program
        {"aa", std::nullopt, true},     // nothing shipped to compare with, nothing to offer
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HelperBuild::daemonIsCurrent(c.reported, c.shipped), c.current)
            << c.reported.value_or("-") << " / " << c.shipped.value_or("-");
    }
}
