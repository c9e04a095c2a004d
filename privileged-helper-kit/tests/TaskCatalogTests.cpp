/*
 * Pins down two things: the table of privileged commands, and the executor that runs an entry and
 * turns its result into an optional failure. The catalog tests compare ids, argument vectors and
 * validation messages as exact values, so an edit to a table must be matched here. The executor
 * tests start real short-lived programs, where an empty optional means success. The fixture tests
 * give the platform-specific code a temporary directory in place of the proc tree, so routes and
 * the cache-drop file can be set up without touching the machine's own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PrivilegedHelperKit/CatalogTaskExecutor.hpp"
#include "PrivilegedHelperKit/PrivilegedTaskCatalog.hpp"

using namespace PrivilegedHelperKit;
namespace fs = std::filesystem;

TEST(PrivilegedTaskCatalogTest, MacOSTableIsTheFixedList) {
    const auto& table = PrivilegedTaskCatalog::macOSTable();
    // Fatal on a mismatch, since table[4] is indexed further down.
    ASSERT_EQ(table.size(), 12u);
    std::vector<std::string> ids;
    for (const auto& t : table) ids.push_back(t.id);
    // Compares order as well as content: moving an entry fails here even if no id changes.
    EXPECT_EQ(ids, (std::vector<std::string>{"flush-dns", "rebuild-spotlight-user", "clear-font-cache", "purge-memory",
                                             "trim-time-machine-local", "verify-startup-disk", "reset-bluetooth",
                                             "renew-dhcp", "clear-system-logs", "run-periodic", "rebuild-dyld-cache",
                                             "flush-routing"}));
    EXPECT_EQ(PrivilegedTaskCatalog::task("purge-memory", table), (PrivilegedTask{"purge-memory", {"/usr/sbin/purge"}}));
    EXPECT_EQ(table[4].argv,
              (std::vector<std::string>{"/usr/bin/tmutil", "thinlocalsnapshots", "/", "999999999999", "4"}));
    // Lookup is by exact id: a change of case, an empty id, a prefix and a trailing space each
    // find nothing.
    for (const char* miss : {"Purge-Memory", "", "purge", "purge-memory "}) {
        EXPECT_FALSE(PrivilegedTaskCatalog::task(miss, table)) << miss;
    }
    EXPECT_TRUE(PrivilegedTaskCatalog::validate(table).empty());
}

TEST(PrivilegedTaskCatalogTest, LinuxTableCoversEveryIdOrSaysWhyNot) {
    EXPECT_TRUE(PrivilegedTaskCatalog::validate().empty());
    for (const auto& t : PrivilegedTaskCatalog::macOSTable()) {
        bool available = PrivilegedTaskCatalog::task(t.id).has_value();
        // On two bools, not-equal is exclusive or: each id has either a command or a reason.
        // Having both fails, and so does having neither.
        EXPECT_NE(available, PrivilegedTaskCatalog::unavailableReason(t.id).has_value()) << t.id;
    }
    EXPECT_EQ(PrivilegedTaskCatalog::task("flush-dns")->argv,
              (std::vector<std::string>{"/usr/bin/resolvectl", "flush-caches"}));
    // An id outside the catalog gets no reason either, so the either-or rule above holds for
    // catalog ids only.
    EXPECT_FALSE(PrivilegedTaskCatalog::unavailableReason("no-such-task"));
    EXPECT_EQ(*PrivilegedTaskCatalog::unavailableReason("run-periodic"),
              "not available on Linux: periodic maintenance runs from systemd timers");
}

TEST(PrivilegedTaskCatalogTest, ValidateReportsEachProblemInOrder) {
    // Messages follow table order, then argument order. One argument can break two rules: "~/x;y"
    // yields the tilde message first, then the metacharacter one, so "bad" gives three messages in
    // all.
    std::vector<PrivilegedTask> table{{"bad", {"bin/tool", "~/x;y"}}, {"empty", {}}, {"pipe", {"/bin/a", "x|y", "`z`"}}};
    EXPECT_EQ(PrivilegedTaskCatalog::validate(table),
              (std::vector<std::string>{"bad: non-absolute exe bin/tool", "bad: tilde in ~/x;y",
                                        "bad: shell metachar in ~/x;y", "empty: empty argv",
                                        "pipe: shell metachar in x|y", "pipe: shell metachar in `z`"}));
}

TEST(CatalogTaskExecutorTest, OutcomeTable) {
    using CatalogTaskExecutor::Failure;
    struct Case { PrivilegedTask task; double timeout; std::optional<Failure> expected; };
    // The reason depends on how the run ends. Silent exit 3 gives "Exit code 3", while exit 1 with
    // "  boom " on stderr gives the trimmed "boom". A 10 second sleep against a 0.5 second timeout
    // reports the timeout, and 300000 bytes of output pass the output limit.
    const Case cases[] = {
        {{"empty", {}}, 5, Failure{"empty", "empty argv"}},
        {{"ok", {"/bin/sh", "-c", "echo lots of output"}}, 5, std::nullopt},
        {{"status", {"/bin/sh", "-c", "exit 3"}}, 5, Failure{"status", "Exit code 3"}},
        {{"stderr", {"/bin/sh", "-c", "echo '  boom ' >&2; exit 1"}}, 5, Failure{"stderr", "boom"}},
        {{"flood", {"/bin/sh", "-c", "head -c 300000 /dev/zero"}}, 10,
         Failure{"flood", "Command output exceeded the limit"}},
        {{"slow", {"/bin/sleep", "10"}}, 0.5, Failure{"slow", "Command timed out"}},
        // The task sees only the fixed environment, never the daemon's.
        {{"env", {"/bin/sh", "-c", "test \"$PATH\" = /usr/sbin:/usr/bin && test \"$LC_ALL\" = C && test -z \"$HOME\""}},
         5, std::nullopt},
    };
    for (const Case& c : cases) {
        auto failure = CatalogTaskExecutor::run(c.task, c.timeout);
        EXPECT_EQ(failure, c.expected) << c.task.id << ": " << (failure ? failure->reason : "ok");
    }
    EXPECT_EQ((Failure{"x", "empty argv"}.description()), "task x failed: empty argv");
    // A program that cannot be started is named, as the user must know what to install.
    auto missing = CatalogTaskExecutor::run({"missing", {"/nonexistent/resolvectl", "flush-caches"}}, 5);
    // Fatal, because the next line dereferences the result. The message there names just the last
    // path component, resolvectl, followed by the system's error text.
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->description(), "task missing failed: resolvectl: No such file or directory");
}

class ProcFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keeps test processes running at the same time out of each
        // other's directories.
        root = fs::temp_directory_path() / ("helper-proc-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left.
        fs::remove_all(root);
        fs::create_directories(root / "net");
        fs::create_directories(root / "sys/vm");
    }
    void TearDown() override { fs::remove_all(root); }
    // Truncates any earlier content. The temporary stream closes at the end of the statement, so
    // the text is on file before the code under test reads it. Parent directories must already
    // exist, hence those made in SetUp.
    void write(const fs::path& rel, const std::string& text) { std::ofstream(root / rel) << text; }
    fs::path root;
};

TEST_F(ProcFixture, DefaultRouteInterfaceTable) {
    const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // Two default routes compete, and the lower metric wins: eth0 with 100 beats wlan0 with 600
    // although it is listed second. The third row has a non-zero destination, so it is no default
    // route.
    write("net/route", header + "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                                "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n");
    EXPECT_EQ(CatalogTaskExecutor::defaultRouteInterface(root), "eth0");

    // A name with a leading dash is refused, as a command given it could read it as an option. No
    // IPv6 table exists yet that could supply another answer.
    write("net/route", header + "-evil\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
    EXPECT_FALSE(CatalogTaskExecutor::defaultRouteInterface(root));

    write("net/route", header);
    // With only a header in the IPv4 table, the IPv6 one decides. Both rows have an all-zero
    // destination of prefix length 00, but lo carries metric ffffffff and must not be chosen over
    // enp1s0 with 00000400, which is 1024.
    write("net/ipv6_route",
          "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
          "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n"
          "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
          "fe800000000000000000000000000001 00000400 00000001 00000000 00450003   enp1s0\n");
    EXPECT_EQ(CatalogTaskExecutor::defaultRouteInterface(root), "enp1s0");
    fs::remove(root / "net/ipv6_route");
    EXPECT_FALSE(CatalogTaskExecutor::defaultRouteInterface(root));
}

TEST_F(ProcFixture, PurgeMemoryDropsCachesAfterSync) {
    // Starts empty, so whatever is read back below was written by the run.
    write("sys/vm/drop_caches", "");
    CatalogTaskExecutor::PlatformOptions options{root};
    auto task = *PrivilegedTaskCatalog::task("purge-memory");
    EXPECT_EQ(CatalogTaskExecutor::runOnThisPlatform(task, 30, options), std::nullopt);
    std::ifstream in(root / "sys/vm/drop_caches");
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "3\n");

    // The file goes first because fs::remove deletes a directory only when it is empty. With the
    // directory gone too, opening the file for writing cannot simply create it again.
    fs::remove(root / "sys/vm/drop_caches");
    fs::remove(root / "sys/vm");
    auto failure = CatalogTaskExecutor::runOnThisPlatform(task, 30, options);
    ASSERT_TRUE(failure);
    // Only the file's name is required in the reason; the rest of the wording stays free.
    EXPECT_NE(failure->reason.find("drop_caches"), std::string::npos) << failure->reason;
}

TEST_F(ProcFixture, RenewDhcpWithoutDefaultRouteStartsNothing) {
    // SetUp leaves net empty, so neither route table exists and no interface can be found.
    auto failure = CatalogTaskExecutor::runOnThisPlatform(*PrivilegedTaskCatalog::task("renew-dhcp"), 5, {root});
    EXPECT_EQ(failure, (CatalogTaskExecutor::Failure{"renew-dhcp", "no default route to renew"}));
}
