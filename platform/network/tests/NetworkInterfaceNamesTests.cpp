// The interfaces that exist: a fixture's sysfs, and this process's own network namespace.
#include <gtest/gtest.h>
#include <net/if.h>

#include <algorithm>
#include <filesystem>

#include "Platform/NetworkInterfaces.hpp"
#include "TempDir.hpp"

TEST(NetworkInterfaceNames, FixtureEntriesAndTheLiveNamespace) {
    PlatformTest::TempDir dir;
    for (const char* name : {"lo", "eth0", "wg0"})
        std::filesystem::create_directories(dir / "sys/class/net" / name);
    auto names = Platform::networkInterfaceNames({dir / "proc", dir / "sys", dir / "etc"});
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"eth0", "lo", "wg0"}));
    EXPECT_TRUE(Platform::networkInterfaceNames({dir / "proc", dir / "none", dir / "etc"}).empty());

    // The live list is the kernel's index of this namespace, name for name.
    const auto live = Platform::networkInterfaceNames();
    ASSERT_FALSE(live.empty());
    for (const auto& name : live) EXPECT_NE(::if_nametoindex(name.c_str()), 0u) << name;
    EXPECT_NE(std::find(live.begin(), live.end(), "lo"), live.end());
}
