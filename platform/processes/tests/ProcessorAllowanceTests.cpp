/*
 * Checks the parsers for cgroup quota texts, the reader that combines affinity, cpusets and quotas
 * into one processor allowance, and the reader of throttled time. Most cases build a small proc,
 * sys and cgroup tree in a temporary directory through Tree, add limits for chosen groups, and
 * only then read it back, since the readers take what the files hold at that moment. Two tests
 * read the live machine instead and compare the result with the kernel's own affinity mask.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <map>
#include <optional>
#include <string>
#include <thread>

#include "Platform/ProcessorAllowance.hpp"
#include "ZelkorTest/FixtureFiles.hpp"
#include "ZelkorTest/TempDir.hpp"

using Platform::ProcessorLimit;

// The worth is quota divided by period, so "150000 100000" gives 1.5. An unlimited, empty, zero,
// negative or malformed text gives no value rather than zero, which would read as no processor at
// all.
TEST(ProcessorAllowance, QuotaTextsGiveProcessorsWorth) {
    struct Case {
        std::string text;
        std::optional<double> worth;
    };
    const Case cpuMax[] = {
        {"200000 100000\n", 2.0}, {"150000 100000", 1.5}, {"max 100000\n", std::nullopt},
        {"max", std::nullopt},    {"", std::nullopt},     {"0 100000", std::nullopt},
        {"-1 100000", std::nullopt}, {"200000 0", std::nullopt}, {"2e5 100000", std::nullopt},
    };
    for (const auto& c : cpuMax) EXPECT_EQ(Platform::parseCpuMax(c.text), c.worth) << c.text;
    // Version 1 keeps quota and period in separate files and writes -1 for "no quota", where
    // cpu.max says "max".
    EXPECT_EQ(Platform::parseCfsQuota("200000\n", "100000\n"), 2.0);
    EXPECT_EQ(Platform::parseCfsQuota("-1\n", "100000\n"), std::nullopt);
    EXPECT_EQ(Platform::parseCfsQuota("50000", "100000"), 0.5);
    EXPECT_EQ(Platform::parseCfsQuota("x", "100000"), std::nullopt);
}

namespace {

// A machine of 15 processors whose process sits in /a/b of every hierarchy: a v1 cpu and
// cpuset controller and the unified v2 tree, mounted where a hybrid set-up mounts them.
struct Tree {
    // Must stay the first member: roots and fs are initialised from it, and members are
    // initialised in declaration order.
    ZelkorTest::TempDir dir{"allowance"};
    Platform::SystemRoots roots{dir / "proc", dir / "sys", dir / "etc"};
    // Stands in for the filesystem root. The absolute mount points in mountinfo are looked up
    // below it, so the tests don't touch the machine's real cgroups.
    std::filesystem::path fs = dir / "fs";

    // The affinity goes only into Cpus_allowed_list; the hex mask stays 7fff, so a case with "0-3"
    // passes only if the list is what gets read. mountRoot changes the cpu mount alone.
    explicit Tree(const std::string& affinity = "0-14", const std::string& mountRoot = "/") {
        ZelkorTest::writeFile(dir / "sys/devices/system/cpu/online", "0-14\n");
        ZelkorTest::writeFile(dir / "proc/thread-self/status",
                              "Name:\ttest\nCpus_allowed:\t7fff\nCpus_allowed_list:\t" + affinity + "\n");
        // Each line is id:controllers:path; the one with id 0 and no controllers is the unified v2
        // hierarchy.
        ZelkorTest::writeFile(dir / "proc/thread-self/cgroup", "3:cpuset:/a/b\n2:cpu,cpuacct:/a/b\n0::/a/b\n");
        // The main thread's own files, held elsewhere: the caller's allowance must not follow them.
        ZelkorTest::writeFile(dir / "proc/self/status", "Name:\ttest\nCpus_allowed:\t3\nCpus_allowed_list:\t0-1\n");
        // No test writes a limit under /main, so a reader following this file would miss those set
        // on a and a/b.
        ZelkorTest::writeFile(dir / "proc/self/cgroup", "3:cpuset:/main\n2:cpu,cpuacct:/main\n0::/main\n");
        // The fourth field is the mount's root within its hierarchy, the fifth the mount point;
        // controllers stand in the options at the end. The memory mount carries neither cpu nor
        // cpuset and must be passed over.
        ZelkorTest::writeFile(dir / "proc/self/mountinfo",
                              "30 25 0:26 " + mountRoot + " /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"
                              "31 25 0:27 / /sys/fs/cgroup/cpuset rw - cgroup cgroup rw,cpuset\n"
                              "32 25 0:28 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"
                              "33 25 0:29 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n");
    }
    // Give the group without a leading slash: joining an absolute path would discard the prefix
    // and write outside the temporary tree. An empty group means the top of the hierarchy.
    void v1Quota(const std::string& group, const std::string& quota, const std::string& period = "100000") {
        ZelkorTest::writeFile(fs / "sys/fs/cgroup/cpu,cpuacct" / group / "cpu.cfs_quota_us", quota + "\n");
        ZelkorTest::writeFile(fs / "sys/fs/cgroup/cpu,cpuacct" / group / "cpu.cfs_period_us", period + "\n");
    }
    void v2(const std::string& group, const std::string& file, const std::string& text) {
        ZelkorTest::writeFile(fs / "sys/fs/cgroup/unified" / group / file, text + "\n");
    }
    void v1Cpuset(const std::string& group, const std::string& cpus) {
        ZelkorTest::writeFile(fs / "sys/fs/cgroup/cpuset" / group / "cpuset.effective_cpus", cpus + "\n");
    }
    Platform::ProcessorAllowance read() const { return Platform::readProcessorAllowance(roots, fs); }
};

}  // namespace

// The count is the worth rounded up: 2.5 gives 3 and 0.5 gives 1. The limit names the bound that
// decided, so a quota of six over an affinity of four reports affinity.
TEST(ProcessorAllowance, CountAndFractionFollowTheTightestBoundOnThePath) {
    struct Case {
        const char* what;
        std::string affinity;
        std::map<std::string, std::string> v1Quotas;   // group -> quota (period 100000)
        std::map<std::string, std::string> v2CpuMax;   // group -> cpu.max
        std::map<std::string, std::string> cpusets;    // "v1:" or "v2:" + group -> list
        int count;
        double worth;
        ProcessorLimit limit;
    };
    // In the nested case a/b allows 800000 / 100000 = 8 and its parent 2.5, so 2.5 holds. In the
    // damaged case "lots" is no number and "200000" lacks its period, so all 15 remain.
    const Case cases[] = {
        {"nothing limits", "0-14", {{"", "-1"}, {"a", "-1"}, {"a/b", "-1"}}, {{"a/b", "max 100000"}}, {},
         15, 15, ProcessorLimit::none},
        {"v1 quota of two processors on the own group", "0-14", {{"a/b", "200000"}}, {}, {}, 2, 2,
         ProcessorLimit::quota},
        {"v2 cpu.max of two processors", "0-14", {}, {{"a/b", "200000 100000"}}, {}, 2, 2,
         ProcessorLimit::quota},
        {"v2 max on the own group, a parent's limit holds", "0-14", {},
         {{"a/b", "max 100000"}, {"a", "300000 100000"}}, {}, 3, 3, ProcessorLimit::quota},
        {"nested v1: the tighter parent wins", "0-14", {{"a/b", "800000"}, {"a", "250000"}}, {}, {}, 3, 2.5,
         ProcessorLimit::quota},
        {"v1 and v2 both set: the tighter one", "0-14", {{"a/b", "400000"}}, {{"a", "150000 100000"}}, {}, 2,
         1.5, ProcessorLimit::quota},
        {"affinity of four", "0-3", {}, {}, {}, 4, 4, ProcessorLimit::affinity},
        {"quota above the affinity limits nothing more", "0-3", {{"a/b", "600000"}}, {}, {}, 4, 4,
         ProcessorLimit::affinity},
        {"quota below the affinity", "0-3", {{"a", "100000"}}, {}, {}, 1, 1, ProcessorLimit::quota},
        {"v1 cpuset of six", "0-14", {}, {}, {{"v1:a/b", "0-5"}}, 6, 6, ProcessorLimit::cpuset},
        {"v2 cpuset of a parent", "0-14", {}, {}, {{"v2:a", "2-4"}}, 3, 3, ProcessorLimit::cpuset},
        {"affinity inside the cpuset", "0-1", {}, {}, {{"v1:a/b", "0-5"}}, 2, 2, ProcessorLimit::affinity},
        {"half a processor", "0-14", {{"a/b", "50000"}}, {}, {}, 1, 0.5, ProcessorLimit::quota},
        {"a damaged quota limits nothing", "0-14", {{"a/b", "lots"}}, {{"a", "200000"}}, {}, 15, 15,
         ProcessorLimit::none},
    };
    for (const Case& c : cases) {
        Tree tree(c.affinity);
        for (const auto& [group, quota] : c.v1Quotas) tree.v1Quota(group, quota);
        for (const auto& [group, text] : c.v2CpuMax) tree.v2(group, "cpu.max", text);
        for (const auto& [key, cpus] : c.cpusets) {
            if (key.starts_with("v1:")) tree.v1Cpuset(key.substr(3), cpus);
            else tree.v2(key.substr(3), "cpuset.cpus.effective", cpus);
        }
        const auto allowance = tree.read();
        EXPECT_EQ(allowance.machineProcessors, 15) << c.what;
        EXPECT_EQ(allowance.count(), c.count) << c.what;
        EXPECT_DOUBLE_EQ(allowance.processorsWorth(), c.worth) << c.what;
        EXPECT_DOUBLE_EQ(allowance.fraction(), c.worth / 15) << c.what;
        EXPECT_EQ(allowance.limit, c.limit) << c.what;
    }
}

TEST(ProcessorAllowance, AContainersMountShowsOnlyTheGroupsBelowItsRoot) {
    // The hierarchy is mounted from /a (a container's view): /a/b is "b" below the mount,
    // and a file above the mount's root cannot be reached (nor mistaken for the own one).
    Tree tree("0-14", "/a");
    // Nothing is written at a/b below the mount, so a reader that ignored the mount's root would
    // find no quota and report 15 instead of 3.
    ZelkorTest::writeFile(tree.fs / "sys/fs/cgroup/cpu,cpuacct/b/cpu.cfs_quota_us", "300000\n");
    ZelkorTest::writeFile(tree.fs / "sys/fs/cgroup/cpu,cpuacct/b/cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(tree.read().count(), 3);
    EXPECT_EQ(tree.read().limit, ProcessorLimit::quota);
}

// Zero machine processors means unknown. The count still comes out as 1 and the fraction as 1.0,
// so a caller gets no zero to size or divide by.
TEST(ProcessorAllowance, WhatCannotBeReadLimitsNothing) {
    ZelkorTest::TempDir dir("allowance-empty");
    const auto allowance = Platform::readProcessorAllowance({dir / "proc", dir / "sys", dir / "etc"}, dir.path());
    EXPECT_EQ(allowance.machineProcessors, 0);
    EXPECT_EQ(allowance.limit, ProcessorLimit::none);
    EXPECT_EQ(allowance.count(), 1);
    EXPECT_DOUBLE_EQ(allowance.fraction(), 1.0);
}

TEST(ProcessorAllowance, EachThreadReadsItsOwnAffinityNotTheMainThreads) {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    // A pid of 0 means the calling thread, here and in the worker's sched_setaffinity.
    ASSERT_EQ(::sched_getaffinity(0, sizeof(mine), &mine), 0);
    if (CPU_COUNT(&mine) < 2) GTEST_SKIP() << "needs two processors to narrow a thread";
    // The lowest allowed processor need not be 0 when the test itself runs in a narrowed set.
    int first = 0;
    while (!CPU_ISSET(first, &mine)) ++first;
    const int before = static_cast<int>(Platform::readProcessorAllowance().processors.size());
    std::vector<int> worker;
    // Joining at once makes worker ready to read below. If narrowing fails, worker stays empty and
    // the comparison fails.
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (::sched_setaffinity(0, sizeof(one), &one) == 0) worker = Platform::readProcessorAllowance().processors;
    }).join();
    // The worker held to one processor sees one; the main thread, untouched, still sees all.
    EXPECT_EQ(worker, std::vector<int>{first});
    EXPECT_EQ(static_cast<int>(Platform::readProcessorAllowance().processors.size()), before);
    EXPECT_EQ(before, CPU_COUNT(&mine));
}

// A live quota may lower count() but leaves the processors list alone, so the list must match the
// mask exactly while the count may only be smaller.
TEST(ProcessorAllowance, TheLiveReadingAgreesWithTheAffinityMask) {
    const auto allowance = Platform::readProcessorAllowance();
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(::sched_getaffinity(0, sizeof(set), &set), 0);
    EXPECT_EQ(static_cast<int>(allowance.processors.size()), CPU_COUNT(&set));
    EXPECT_GE(allowance.machineProcessors, CPU_COUNT(&set));
    EXPECT_LE(allowance.count(), CPU_COUNT(&set));
}

// Version 2 reports throttled_usec in microseconds and version 1 throttled_time in nanoseconds;
// both become seconds. A missing or negative figure gives no value, not zero.
TEST(ProcessorAllowance, TheTimeAQuotaHeldTheGroupBackIsTheLargestOnThePath) {
    EXPECT_EQ(Platform::throttledSecondsOfCpuStat("usage_usec 10\nnr_throttled 3\nthrottled_usec 2500000\n"), 2.5);
    EXPECT_EQ(Platform::throttledSecondsOfCpuStat("nr_periods 9\nnr_throttled 2\nthrottled_time 1500000000\n"), 1.5);
    EXPECT_EQ(Platform::throttledSecondsOfCpuStat("usage_usec 10\n"), std::nullopt);
    EXPECT_EQ(Platform::throttledSecondsOfCpuStat("throttled_usec -4\n"), std::nullopt);
    Tree tree;
    EXPECT_EQ(Platform::readQuotaThrottledSeconds(tree.roots, tree.fs), std::nullopt);
    // These come to 1, 3 and 2 seconds; the expected 3.0 is the largest across both hierarchies,
    // not the sum of 6.
    ZelkorTest::writeFile(tree.fs / "sys/fs/cgroup/cpu,cpuacct/a/b/cpu.stat", "throttled_time 1000000000\n");
    ZelkorTest::writeFile(tree.fs / "sys/fs/cgroup/cpu,cpuacct/a/cpu.stat", "throttled_time 3000000000\n");
    ZelkorTest::writeFile(tree.fs / "sys/fs/cgroup/unified/a/b/cpu.stat", "throttled_usec 2000000\n");
    EXPECT_EQ(Platform::readQuotaThrottledSeconds(tree.roots, tree.fs), 3.0);
}
