#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "HelperDaemon/CallerGate.hpp"
#include "HelperDaemon/DaemonOptions.hpp"

using namespace HelperDaemon;

TEST(DaemonOptionsTest, DefaultsAndOverrides) {
    std::string error;
    auto defaults = parseDaemonOptions({}, error);
    ASSERT_TRUE(defaults);
    EXPECT_FALSE(defaults->listenPath);
    EXPECT_EQ(defaults->stateDirectory, "/var/lib/zelkor-pro-helper");
    EXPECT_EQ(defaults->smc, "sysfs:/sys");
    EXPECT_EQ(defaults->allowedExecutables, std::vector<std::filesystem::path>{defaultApplicationPath()});
    EXPECT_EQ(defaultApplicationPath().filename(), "zelkor-pro");
    EXPECT_TRUE(defaultApplicationPath().is_absolute());
    EXPECT_EQ(defaults->helperGroup, "zelkor-pro");

    auto custom = parseDaemonOptions({"--listen", "/tmp/s.sock", "--smc", "sim:/tmp/t.json", "--allow-exe", "/opt/a",
                                      "--allow-exe", "/opt/b", "--state-dir", "/tmp/state", "--group", "wheel"},
                                     error);
    ASSERT_TRUE(custom) << error;
    EXPECT_EQ(custom->listenPath, std::filesystem::path("/tmp/s.sock"));
    EXPECT_EQ(custom->smc, "sim:/tmp/t.json");
    EXPECT_EQ(custom->allowedExecutables, (std::vector<std::filesystem::path>{"/opt/a", "/opt/b"}));
    EXPECT_EQ(custom->stateDirectory, "/tmp/state");
    EXPECT_EQ(custom->helperGroup, "wheel");

    const std::vector<std::vector<std::string>> bad{
        {"--listen"}, {"--smc", "iokit:x"}, {"--bogus", "1"}, {"stray"}, {"--state-dir", ""}};
    for (const auto& args : bad) {
        EXPECT_FALSE(parseDaemonOptions(args, error)) << args.front();
        EXPECT_FALSE(error.empty());
    }
}

TEST(CallerGateTest, LogsEveryRefusal) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    std::vector<std::string> lines;
    auto log = [&lines](const std::string& line) { lines.push_back(line); };
    const std::string refused =
        "ZelkorProHelper: refused connection pid=" + std::to_string(::getpid()) + " \u2014 code requirement not met";

    int checks = 0;
    CallerGate unconfigured(false, [&checks](int) { ++checks; return Platform::CallerVerdict{true, 1, {}}; }, log);
    EXPECT_FALSE(unconfigured.admit(pair[0]));
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"ZelkorProHelper: Team ID not configured \u2014 refusing all", refused}));

    lines.clear();
    CallerGate refusing(true, [](int) { return Platform::CallerVerdict{false, ::getpid(), "no"}; }, log);
    EXPECT_FALSE(refusing.admit(pair[0]));
    EXPECT_EQ(lines, std::vector<std::string>{refused});

    lines.clear();
    CallerGate accepting(true, [](int) { return Platform::CallerVerdict{true, ::getpid(), {}}; }, log);
    EXPECT_TRUE(accepting.admit(pair[0]));
    EXPECT_TRUE(lines.empty());
    ::close(pair[0]);
    ::close(pair[1]);
}
