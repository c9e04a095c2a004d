/*
 * Checks how static machine facts are chosen when several sources may be missing or unusable. The
 * first test scripts key and text pairs to isolate the model fallback, the second reads fixture
 * machines through the Linux adapter, and the third passes GPU property chains straight to the
 * search function. The common rule is that an empty text or a non-positive count is treated as
 * missing, and the search moves on to the next source.
 */
#include <gtest/gtest.h>

#include "MonitorFixtures.hpp"
#include "Platform/LinuxSysctl.hpp"
#include "MonitorKit/SystemInfo.hpp"

using namespace MonitorKit;
using MonitorFixtures::FakeSysctl;

TEST(SystemInfoTest, ModelIdentifierFallsBackToMachine) {
    FakeSysctl both;
    both.texts = {{"hw.model", "Mac14,2"}, {"hw.machine", "arm64"}};
    EXPECT_EQ(SystemInfo::readModelIdentifier(both), "Mac14,2");
    // An empty model text falls through to the machine name just as a missing one would.
    FakeSysctl emptyModel;
    emptyModel.texts = {{"hw.model", ""}, {"hw.machine", "x86_64"}};
    EXPECT_EQ(SystemInfo::readModelIdentifier(emptyModel), "x86_64");
    FakeSysctl none;
    none.texts = {{"hw.model", ""}};
    // With nothing usable the result is an empty string, not an absent value.
    EXPECT_EQ(SystemInfo::readModelIdentifier(none), "");
}

TEST(SystemInfoTest, FactsOfFixtureMachines) {
    Platform::LinuxSysctl laptop(MonitorFixtures::roots("laptop"));
    EXPECT_EQ(SystemInfo::readModelIdentifier(laptop), "ThinkPad X1 Carbon Gen 12");
    EXPECT_EQ(SystemInfo::readLogicalCoreCount(laptop), 8);
    EXPECT_EQ(SystemInfo::readClusterInfo(laptop), (SystemInfo::ClusterInfo{4, 4}));
    EXPECT_TRUE(SystemInfo::readClusterInfo(laptop).hasMultipleClusters());
    // The fixture's figure is in KiB: 32768000 * 1024 = 33554432000 bytes.
    EXPECT_EQ(SystemInfo::readTotalMemory(MonitorFixtures::roots("laptop")), 32768000ull * 1024);
    EXPECT_EQ(SystemInfo::operatingSystemString(MonitorFixtures::roots("laptop")),
              "Fedora Linux 40 (Workstation Edition)");
    EXPECT_FALSE(SystemInfo::readGpuCoreCount(MonitorFixtures::roots("laptop")));

    // The device-tree model is NUL-terminated.
    Platform::LinuxSysctl arm(MonitorFixtures::roots("arm"));
    EXPECT_EQ(SystemInfo::readModelIdentifier(arm), "Pine64 PinePhone Pro");
    // The GPU node has 0 (missing); its grandparent carries the count.
    EXPECT_EQ(SystemInfo::readGpuCoreCount(MonitorFixtures::roots("arm")), 10);

    Platform::LinuxSysctl desktop(MonitorFixtures::roots("desktop"));
    // Two zeros mean that no clusters were found, which must not count as multiple clusters.
    EXPECT_EQ(SystemInfo::readClusterInfo(desktop), (SystemInfo::ClusterInfo{0, 0}));
    EXPECT_FALSE(SystemInfo::readClusterInfo(desktop).hasMultipleClusters());
    // No usable os-release: the kernel's own name and release.
    EXPECT_EQ(SystemInfo::operatingSystemString(MonitorFixtures::roots("desktop")).rfind("Linux ", 0), 0u);
}

TEST(SystemInfoTest, GpuCoreCountWalksAtMostSixAncestors) {
    using Chain = Platform::GpuPropertyChain;
    // Index 0 is the GPU node itself and index n its nth ancestor. The levels below `level` stay
    // empty: (2, 10) builds none, none, 10.
    auto chainWithValueAt = [](std::size_t level, std::int64_t value) {
        Chain chain(level + 1);
        chain[level] = value;
        return chain;
    };
    EXPECT_EQ(SystemInfo::gpuCoreCount(std::vector<Chain>{chainWithValueAt(0, 38)}), 38);
    EXPECT_EQ(SystemInfo::gpuCoreCount(std::vector<Chain>{chainWithValueAt(2, 10)}), 10);
    // Index 6 is the sixth ancestor and the last one considered; the same value at index 7 is not
    // found.
    EXPECT_EQ(SystemInfo::gpuCoreCount(std::vector<Chain>{chainWithValueAt(6, 16)}), 16);
    EXPECT_FALSE(SystemInfo::gpuCoreCount(std::vector<Chain>{chainWithValueAt(7, 16)}));
    // Neither 0 nor a negative number is accepted as a count.
    EXPECT_FALSE(SystemInfo::gpuCoreCount(std::vector<Chain>{Chain{0, -4}}));
    // A chain without a count does not end the search: the second chain is tried, and its parent
    // level gives 8.
    EXPECT_EQ(SystemInfo::gpuCoreCount(std::vector<Chain>{Chain{0}, Chain{std::nullopt, 8}}), 8);
    EXPECT_FALSE(SystemInfo::gpuCoreCount(std::vector<Chain>{}));
    EXPECT_FALSE(SystemInfo::gpuCoreCount(std::nullopt));
}
