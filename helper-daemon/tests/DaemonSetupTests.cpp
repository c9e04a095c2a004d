/*
 * Checks how the daemon reads its command line and how it reports the connections it turns away.
 * Option parsing is given argument lists and must return either a complete set of options or
 * nothing plus an error text. The gate and the refusal log get their checker, log sink and clock
 * as lambdas, so the tests run without a real caller check or any waiting.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "HelperDaemon/CallerGate.hpp"
#include "HelperDaemon/DaemonOptions.hpp"

using namespace HelperDaemon;

TEST(DaemonOptionsTest, DefaultsAndOverrides) {
    std::string error;
    const std::filesystem::path installed = "/opt/zp/bin/zelkor-pro";
    auto defaults = parseDaemonOptions({}, error, installed);
    ASSERT_TRUE(defaults);
    EXPECT_FALSE(defaults->listenPath);
    EXPECT_EQ(defaults->stateDirectory, "/var/lib/zelkor-pro-helper");
    EXPECT_EQ(defaults->smc, "sysfs:/sys");
    EXPECT_EQ(defaults->allowedExecutables, std::vector<std::filesystem::path>{installed});
    EXPECT_EQ(defaults->helperGroup, "zelkor-pro");
    EXPECT_FALSE(defaults->printTrustedPaths);
    EXPECT_TRUE(parseDaemonOptions({"--trusted-paths"}, error, installed)->printTrustedPaths);

    auto custom = parseDaemonOptions({"--listen", "/tmp/s.sock", "--smc", "sim:/tmp/t.json", "--allow-exe", "/opt/a",
                                      "--allow-exe", "/opt/b", "--state-dir", "/tmp/state", "--group", "wheel"},
                                     error, installed);
    ASSERT_TRUE(custom) << error;
    EXPECT_EQ(custom->listenPath, std::filesystem::path("/tmp/s.sock"));
    EXPECT_EQ(custom->smc, "sim:/tmp/t.json");
    // Naming executables replaces the default list: the installed path is no longer in it.
    EXPECT_EQ(custom->allowedExecutables, (std::vector<std::filesystem::path>{"/opt/a", "/opt/b"}));
    EXPECT_EQ(custom->stateDirectory, "/tmp/state");
    EXPECT_EQ(custom->helperGroup, "wheel");

    // In order: an option with no value, an unsupported bridge prefix, an unknown option, a bare
    // word and an empty value.
    const std::vector<std::vector<std::string>> bad{
        {"--listen"}, {"--smc", "iokit:x"}, {"--bogus", "1"}, {"stray"}, {"--state-dir", ""}};
    for (const auto& args : bad) {
        EXPECT_FALSE(parseDaemonOptions(args, error, installed)) << args.front();
        EXPECT_FALSE(error.empty());
    }
}

TEST(CallerGateTest, LogsEveryRefusal) {
    int pair[2];
    // Both ends belong to this process, so the peer pid in a refusal line is getpid().
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    std::vector<std::string> lines;
    auto log = [&lines](const std::string& line) { lines.push_back(line); };
    const std::string refused =
        "ZelkorProHelper: refused connection pid=" + std::to_string(::getpid()) + " \u2014 code requirement not met";

    int checks = 0;
    // The checker would accept with pid 1, so a refusal with zero checks shows that the missing
    // configuration decides before any check runs.
    CallerGate unconfigured(false, [&checks](int) { ++checks; return Platform::CallerVerdict{true, 1, {}}; }, log);
    EXPECT_FALSE(unconfigured.admit(pair[0]));
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"ZelkorProHelper: Team ID not configured \u2014 refusing all", refused}));

    lines.clear();
    CallerGate refusing(true, [](int) { return Platform::CallerVerdict{false, ::getpid(), "no"}; }, log);
    EXPECT_FALSE(refusing.admit(pair[0]));
    // The verdict's own reason, "no", stays out of the log line.
    EXPECT_EQ(lines, std::vector<std::string>{refused});

    lines.clear();
    CallerGate accepting(true, [](int) { return Platform::CallerVerdict{true, ::getpid(), {}}; }, log);
    EXPECT_TRUE(accepting.admit(pair[0]));
    EXPECT_TRUE(lines.empty());
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(CallerGateTest, RefusalLogsAreLimitedPerUserAndSecond) {
    std::vector<std::string> lines;
    // The log reads this variable through the lambda, so advancing it moves time without sleeping.
    auto now = RefusalLog::Clock::time_point{};
    RefusalLog log([&lines](const std::string& line) { lines.push_back(line); }, [&now] { return now; });
    // All 1000 come at one instant: the first is logged and 999 are only counted.
    for (int i = 0; i < 1000; ++i) log.refused(1000, {"refused " + std::to_string(i)});
    log.refused(1001, {"other user"});
    log.flush();
    EXPECT_EQ(lines, (std::vector<std::string>{"refused 0", "other user"}));

    now += std::chrono::milliseconds(1000);
    log.flush();
    EXPECT_EQ(lines.back(), "ZelkorProHelper: 999 more refused connections of uid 1000 not logged");
    // User 1001 had nothing held back, so the flush adds one summary, not two.
    EXPECT_EQ(lines.size(), 3u);
    log.refused(1000, {"refused again"});
    log.refused(1000, {"counted"});
    now += std::chrono::milliseconds(1500);
    // No flush is needed here: the late refusal first writes the summary for "counted", then its
    // own line.
    log.refused(1000, {"next second"});
    EXPECT_EQ(lines, (std::vector<std::string>{"refused 0", "other user",
                                               "ZelkorProHelper: 999 more refused connections of uid 1000 not logged",
                                               "refused again",
                                               "ZelkorProHelper: 1 more refused connection of uid 1000 not logged",
                                               "next second"}));
}
