// The helper installer run as root against a temporary root, with stand-ins for
// the account and systemd tools that record their calls: what it changes, what it
// refuses to start, and what it undoes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "CommandKit/CommandRunner.hpp"
#include "Platform/AtomicFile.hpp"

namespace fs = std::filesystem;

namespace {

class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the installer runs as root";
        // The process id and the test name together keep runs at the same time apart; the removal
        // below clears what an earlier process with the same id may have left.
        base = fs::temp_directory_path() / ("zelkor-installer-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base);
        root = base / "root";
        tools = base / "tools";
        fs::create_directories(root);
        fs::create_directories(tools);
        // Each stand-in logs its call; FAIL_ON names a first argument that fails.
        for (const char* tool : {"systemctl", "getent", "groupadd", "groupdel", "usermod", "gpasswd"}) {
            // The call is logged before the failure check, so a failing call is recorded too. With
            // FAIL_ON=enable, "systemctl enable x" logs its line and exits 1, while "systemctl
            // daemon-reload" exits 0. getent ends with 2, its code for a key that was not found,
            // so the group always looks absent.
            const std::string body = std::string("#!/bin/sh\necho \"") + tool + " $*\" >> " + (base / "calls").string() +
                                     "\n[ \"$1\" = \"${FAIL_ON:-}\" ] && exit 1\n" +
                                     (std::string(tool) == "getent" ? "exit 2\n" : "exit 0\n");
            std::ofstream(tools / tool) << body;
            // A file written by ofstream is not executable, and the PATH search would pass over it
            // to the real tool of the same name.
            fs::permissions(tools / tool, fs::perms(0755));
        }
    }
    void TearDown() override { fs::remove_all(base); }

    CommandKit::CommandResult run(const fs::path& installer, const std::string& action, const std::string& failOn = "") {
        CommandKit::Environment env{{"PATH", tools.string() + ":/usr/sbin:/usr/bin:/sbin:/bin"},
                                    {"ZELKOR_INSTALL_ROOT", root.string()},
                                    {"ZELKOR_INSTALL_SYSTEM_STEPS", "1"},
                                    {"FAIL_ON", failOn}};
        return CommandKit::CommandRunner::run(installer.string(), {action}, 60, 1 << 20, env);
    }
    std::string calls() { return Platform::readFile(base / "calls").value_or(""); }
    // Every regular file below the root, as paths relative to it.
    std::vector<std::string> filesBelowRoot() {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), root).string());
        }
        // Directory iteration has no fixed order; sorting lets a test compare the whole list.
        std::sort(found.begin(), found.end());
        return found;
    }
    // This folder is what sd_booted() looks for. Being a folder, it never appears in
    // filesBelowRoot().
    void bootedWithSystemd() { fs::create_directories(root / "run/systemd/system"); }

    const fs::path builtInstaller = fs::path(ZELKOR_HELPER_BUILD_DIR) / "zelkor-pro-helper-install";
    // Without a leading slash, root / unit stays below the root, and the text matches what
    // filesBelowRoot() returns.
    const std::string unit = "etc/systemd/system/zelkor-pro-helper.service";
    fs::path base, root, tools;
};

}  // namespace

TEST_F(InstallerTest, WithoutSystemdNothingIsChangedAndTheReasonIsGiven) {
    auto result = run(builtInstaller, "install");
    EXPECT_EQ(result.exitCode, 1) << result.combinedOutput();
    EXPECT_NE(result.stderrText.find("nothing was changed"), std::string::npos) << result.stderrText;
    EXPECT_NE(result.stderrText.find("running systemd"), std::string::npos) << result.stderrText;
    // An empty log means that not even a lookup with getent was made before the refusal.
    EXPECT_EQ(calls(), "");
    EXPECT_TRUE(filesBelowRoot().empty());
}

TEST_F(InstallerTest, InstallsEnablesAndUndoesAFailedStep) {
    bootedWithSystemd();
    auto result = run(builtInstaller, "install");
    ASSERT_TRUE(result.succeeded()) << result.combinedOutput();
    for (const char* call : {"groupadd --system zelkor-pro", "systemctl daemon-reload",
                             "systemctl enable zelkor-pro-helper.socket", "systemctl try-restart zelkor-pro-helper.service"}) {
        EXPECT_NE(calls().find(call), std::string::npos) << call << "\n" << calls();
    }
    // The strings are joined because the path is absolute: root / path would drop the root and
    // look at the real system.
    EXPECT_TRUE(fs::is_regular_file(root.string() + ZELKOR_HELPER_SYSTEM_PATH));
    const std::string installedUnit = Platform::readFile(root / unit).value_or("");
    // The line end is part of the search, so a longer path or added arguments would not match.
    EXPECT_NE(installedUnit.find("ExecStart=" ZELKOR_HELPER_SYSTEM_PATH "\n"), std::string::npos) << installedUnit;

    // A reinstall whose enable step fails puts back what was there and drops the group it added.
    std::ofstream(root / unit) << "the unit before\n";
    // The reinstall starts from one altered unit and two missing files, so undoing has to cover
    // both cases: putting old content back and deleting what was new.
    fs::remove(root.string() + ZELKOR_HELPER_SYSTEM_PATH);
    fs::remove(root / "etc/systemd/system/zelkor-pro-helper.socket");
    // Clearing the log ensures that the groupdel found below comes from the second run.
    fs::remove(base / "calls");
    // Only a call whose first argument is "enable" fails, so the steps before it succeed and leave
    // something to undo.
    result = run(builtInstaller, "install", "enable");
    EXPECT_FALSE(result.succeeded());
    EXPECT_NE(result.stderrText.find("undoing"), std::string::npos) << result.stderrText;
    EXPECT_EQ(Platform::readFile(root / unit), "the unit before\n");
    EXPECT_FALSE(fs::exists(root.string() + ZELKOR_HELPER_SYSTEM_PATH));
    EXPECT_FALSE(fs::exists(root / "etc/systemd/system/zelkor-pro-helper.socket"));
    EXPECT_NE(calls().find("groupdel zelkor-pro"), std::string::npos) << calls();
    // The exact list also catches backups or temporary files left behind by the undo.
    EXPECT_EQ(filesBelowRoot(), std::vector<std::string>{unit});
}

// Installed by the package, the installer sits beside the daemon the unit starts:
// it neither copies nor removes that file, and clears an older install's own copy.
TEST_F(InstallerTest, InThePackageLayoutTheUnitRunsThePackagedDaemon) {
    bootedWithSystemd();
    const fs::path packaged = root.string() + ZELKOR_HELPER_SYSTEM_PATH;
    const fs::path folder = packaged.parent_path();
    fs::create_directories(folder / "systemd");
    fs::copy_file(fs::path(ZELKOR_HELPER_BUILD_DIR) / "zelkor-pro-helper", packaged);
    fs::copy_file(builtInstaller, folder / "zelkor-pro-helper-install");
    for (const char* name : {"zelkor-pro-helper.service", "zelkor-pro-helper.socket"}) {
        fs::copy_file(fs::path(ZELKOR_HELPER_BUILD_DIR) / "systemd" / name, folder / "systemd" / name);
    }
    // The older copy lies one folder above the packaged daemon, under the same file name.
    const fs::path olderCopy = folder.parent_path() / "zelkor-pro-helper";
    std::ofstream(olderCopy) << "an older daemon\n";
    const auto packagedInode = fs::hard_link_count(packaged);

    // The copy in the package folder is run, not the one in the build folder, so that it finds the
    // daemon and the units beside it.
    auto result = run(folder / "zelkor-pro-helper-install", "install");
    ASSERT_TRUE(result.succeeded()) << result.combinedOutput();
    EXPECT_FALSE(fs::exists(olderCopy));
    EXPECT_EQ(fs::hard_link_count(packaged), packagedInode);
    EXPECT_TRUE(fs::exists(root / unit));

    result = run(folder / "zelkor-pro-helper-install", "uninstall");
    ASSERT_TRUE(result.succeeded()) << result.combinedOutput();
    EXPECT_FALSE(fs::exists(root / unit));
    // Uninstalling takes the unit away but must leave the daemon, which belongs to the package.
    EXPECT_TRUE(fs::is_regular_file(packaged));
}
