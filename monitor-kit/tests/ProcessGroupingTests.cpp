/*
 * Checks how single process readings are folded into groups and how their shares are printed.
 * Readings are joined by application id or by the .app bundle around their executable, the
 * kernel's threads form one group, and the rest stand alone by pid. Groups and members come
 * busiest first, primaryPID picks the process that stands for a group, and trimmed shortens the
 * list. The last test covers number formatting on its own, including values that are not finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MonitorKit/ProcessFormat.hpp"
#include "MonitorKit/ProcessGrouping.hpp"

using namespace MonitorKit;

namespace {

ProcessReading reading(int pid, std::optional<std::string> path, double cpu = 0, std::uint64_t footprint = 0,
                       std::optional<std::string> app = std::nullopt) {
    return ProcessReading::make(pid, "proc" + std::to_string(pid), cpu, footprint, footprint, std::move(path),
                                std::move(app));
}

TEST(ProcessGrouping, BundlePaths) {
    struct Case {
        std::optional<std::string> executable;
        std::optional<std::string> bundle;
    };
    // The outermost bundle wins, so a helper app inside Editor.app counts towards Editor. A bundle
    // needs an absolute path, a name before the suffix and the suffix in lower case; a doubled
    // slash is reduced to one in the result.
    for (const Case& c : {
             Case{"/Applications/Editor.app/Contents/MacOS/Editor", "/Applications/Editor.app"},
             Case{"/Applications/Editor.app/Contents/Frameworks/Renderer.app/Contents/MacOS/Renderer",
                  "/Applications/Editor.app"},
             Case{"/Applications//Editor.app/x", "/Applications/Editor.app"},
             Case{"/opt/.app/bin/x", std::nullopt},
             Case{"/Applications/Editor.APP/x", std::nullopt},
             Case{"Editor.app/Contents/MacOS/Editor", std::nullopt},
             Case{"/usr/libexec/daemon", std::nullopt},
             Case{std::nullopt, std::nullopt},
         }) {
        EXPECT_EQ(ProcessGrouping::bundlePath(c.executable), c.bundle) << c.executable.value_or("(none)");
    }
    EXPECT_EQ(ProcessGrouping::appName("/Applications/Editor.app"), "Editor");
    EXPECT_EQ(ProcessGrouping::appName("/Applications/Editor.app/"), "Editor");
    EXPECT_EQ(ProcessGrouping::appName("/x/.app"), "");
    EXPECT_EQ(ProcessGrouping::appNameForApplicationId("org.gnome.Terminal"), "Terminal");
    EXPECT_EQ(ProcessGrouping::appNameForApplicationId("firefox"), "firefox");
}

TEST(ProcessGrouping, FoldsBundlesApplicationsAndLoneProcesses) {
    // The shares add up to 0.8 for the two firefox processes, 0.7 for Editor and 0.1 for the
    // daemon, which gives the order checked below.
    auto groups = ProcessGrouping::fold({
        reading(10, "/Applications/Editor.app/Contents/MacOS/Editor", 0.2, 100),
        reading(11, "/Applications/Editor.app/Contents/Frameworks/Renderer.app/Contents/MacOS/Renderer", 0.5, 300),
        reading(20, "/usr/libexec/daemon", 0.1, 50),
        reading(30, "/usr/lib/firefox/firefox", 0.4, 400, "org.mozilla.firefox"),
        reading(31, "/usr/lib/firefox/firefox", 0.4, 500, "org.mozilla.firefox"),
    });
    ASSERT_EQ(groups.size(), 3u);
    // Each kind of key has its own form, "app:" with the id, the bare bundle path or "pid:" with
    // the number, which keeps them apart.
    EXPECT_EQ(groups[0].id, "app:org.mozilla.firefox");
    EXPECT_EQ(groups[0].name, "firefox");
    EXPECT_EQ(groups[0].members[0].pid, 31) << "equal shares: larger footprint first";
    EXPECT_EQ(groups[0].primaryPID(), 30);
    EXPECT_EQ(groups[1].id, "/Applications/Editor.app");
    EXPECT_EQ(groups[1].name, "Editor");
    EXPECT_EQ(groups[1].processCount, 2);
    EXPECT_NEAR(groups[1].cpuFraction, 0.7, 1e-12);
    EXPECT_EQ(groups[1].footprintBytes, 400u);
    EXPECT_EQ(groups[1].members[0].pid, 11);
    EXPECT_EQ(groups[2].id, "pid:20");
    EXPECT_EQ(groups[2].name, "proc20");
    EXPECT_FALSE(groups[2].bundlePath);
    EXPECT_EQ(groups[2].primaryPID(), 20);
    EXPECT_TRUE(ProcessGrouping::fold({}).empty());
}

// The kernel's threads are one group whatever their names and shares: it stands
// for them by its thread daemon, the first of them, even when another thread is the
// busiest; a user process of the same name stays apart.
TEST(ProcessGrouping, TheKernelsThreadsAreOneGroup) {
    auto kernel = [](int pid, std::string name, double cpu) {
        ProcessReading r = ProcessReading::make(pid, std::move(name), cpu, 0, 0, std::nullopt);
        r.kernelThread = true;
        return r;
    };
    ProcessReading impostor = ProcessReading::make(400, "kthreadd", 0.05, 4096, 4096, "/tmp/kthreadd");
    auto groups = ProcessGrouping::fold({kernel(41, "kworker/3:1-events", 0.3), impostor, kernel(2, "kthreadd", 0),
                                         kernel(15, "ksoftirqd/1", 0.1)});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].id, ProcessGrouping::kernelGroupId);
    EXPECT_EQ(groups[0].name, "kthreadd");
    EXPECT_EQ(groups[0].processCount, 3);
    EXPECT_NEAR(groups[0].cpuFraction, 0.4, 1e-12);
    EXPECT_EQ(groups[0].members.front().pid, 41) << "busiest thread first";
    // Member order and the choice of primary are separate rules: 41 leads with a share of 0.3,
    // while 2 represents the group with a share of 0.
    EXPECT_EQ(groups[0].primaryPID(), 2);
    EXPECT_EQ(groups[1].id, "pid:400");
}

TEST(ProcessGroup, PrimaryPidPrefersTheBundlesOwnExecutables) {
    auto group = ProcessGrouping::fold({reading(900, "/A/Editor.app/Contents/Frameworks/helper"),
                                        reading(950, "/A/Editor.app/Contents/MacOS/Editor")})[0];
    // An executable in Contents/MacOS wins over a lower pid. When no member runs from there, the
    // lowest pid decides, as with 900 below.
    EXPECT_EQ(group.primaryPID(), 950);
    auto noMain = ProcessGrouping::fold({reading(950, "/A/Editor.app/Contents/Resources/x"),
                                         reading(900, "/A/Editor.app/Contents/Frameworks/helper")})[0];
    EXPECT_EQ(noMain.primaryPID(), 900);
    EXPECT_FALSE(ProcessGroup{}.primaryPID());
}

TEST(ProcessGrouping, TrimmedKeepsTopByCpuThenByMemory) {
    auto group = [](std::string id, double cpu, std::uint64_t megabytes) {
        ProcessGroup g;
        g.id = std::move(id);
        g.cpuFraction = cpu;
        g.footprintBytes = megabytes << 20;
        return g;
    };
    auto ids = [](const std::vector<ProcessGroup>& groups) {
        std::vector<std::string> out;
        for (const auto& g : groups) out.push_back(g.id);
        return out;
    };
    // The top two by CPU are A and B, by memory C (900) and D (800), so a limit of 2 keeps all
    // four. In the list of three, A leads both rankings and is kept once.
    std::vector<ProcessGroup> four{group("A", 0.9, 10), group("B", 0.5, 20), group("C", 0.1, 900), group("D", 0.0, 800)};
    EXPECT_EQ(ids(ProcessGrouping::trimmed(four, 2)), (std::vector<std::string>{"A", "B", "C", "D"}));
    std::vector<ProcessGroup> three{group("A", 0.9, 900), group("B", 0.5, 20), group("C", 0.1, 800)};
    EXPECT_EQ(ids(ProcessGrouping::trimmed(three, 2)), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(ProcessGrouping::trimmed(three, 0).empty());
}

TEST(ProcessFormat, ShareAndMachineShare) {
    struct Case {
        double value;
        const char* text;
    };
    // Below 10 there is one decimal, above it none; 9.96 would round to 10.0 and so already prints
    // "10". An exact 0 has no decimal, but 0.04 rounds to "0.0". Negative and non-finite values
    // print "0", and 1e19 lies beyond the signed 64-bit range yet keeps all its digits.
    for (const Case& c : {Case{0, "0"}, Case{0.04, "0.0"}, Case{0.05, "0.1"}, Case{9.94, "9.9"}, Case{9.96, "10"},
                          Case{12.5, "13"}, Case{-3, "0"}, Case{std::nan(""), "0"},
                          Case{std::numeric_limits<double>::infinity(), "0"}, Case{1e19, "10000000000000000000"}}) {
        EXPECT_EQ(ProcessFormat::share(c.value), c.text) << c.value;
    }
    // 2 busy cores of 8 are 25 percent; 20 of 8 would be 250 and is capped at 100. No cores give
    // 0, not a division by zero.
    EXPECT_EQ(ProcessFormat::machineSharePercent(2.0, 8), 25);
    EXPECT_EQ(ProcessFormat::machineSharePercent(2.0, 0), 0);
    EXPECT_EQ(ProcessFormat::machineSharePercent(20, 8), 100);
    EXPECT_EQ(ProcessFormat::machineSharePercent(std::nan(""), 8), 0);
}

}  // namespace
