#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/HomeRelativePaths.hpp"
#include "TempDir.hpp"

namespace fs = std::filesystem;
using Platform::HomeRelativePaths;

namespace {

// A home reached through a link, as "/home/u" -> "/disk1/u".
struct LinkedHome {
    PlatformTest::TempDir root;
    fs::path real = root.path() / "disk1/u";
    fs::path home = root.path() / "home/u";
    LinkedHome() {
        fs::create_directories(real);
        fs::create_directories(home.parent_path());
        fs::create_directory_symlink(real, home);
    }
};

}  // namespace

TEST(HomeRelativePaths, APathInsideTheHomeIsKeptBelowItWhicheverWayItWasReached) {
    LinkedHome h;
    const HomeRelativePaths paths = HomeRelativePaths::resolving(h.home);
    EXPECT_EQ(paths.home(), h.home.string());
    EXPECT_EQ(paths.resolvedHome(), h.real.string());
    const std::string root = h.root.path().string();
    struct Case {
        fs::path given;
        fs::path reached;
        std::string kept;
    };
    const std::vector<Case> cases{
        {h.real / "Apps/Foo.app", h.home / "Apps/Foo.app", "Apps/Foo.app"},
        {h.home / "Apps/Foo.app", h.home / "Apps/Foo.app", "Apps/Foo.app"},
        {h.real / "Apps/./x/../Foo.app/", h.home / "Apps/Foo.app", "Apps/Foo.app"},
        // The home itself, a sibling sharing its name's start, and what lies elsewhere.
        {h.real, h.real, h.real.string()},
        {h.home, h.home, h.home.string()},
        {root + "/disk1/uu/Foo.app", root + "/disk1/uu/Foo.app", root + "/disk1/uu/Foo.app"},
        {h.home / "../v/Foo.app", root + "/home/v/Foo.app", root + "/home/v/Foo.app"},
        {"/opt/Tool.app", "/opt/Tool.app", "/opt/Tool.app"},
        // Names are bytes: one that is no UTF-8 is kept as it is.
        {h.real / "Apps \xff/Foo.app", h.home / "Apps \xff/Foo.app", "Apps \xff/Foo.app"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.string());
        EXPECT_EQ(paths.reached(c.given), c.reached);
        EXPECT_EQ(paths.kept(paths.reached(c.given)), c.kept);
        EXPECT_EQ(paths.restored(c.kept), std::optional<fs::path>(c.reached));
    }
    // Writing needs only the home as reached, without touching the disk.
    EXPECT_EQ(HomeRelativePaths::reachedOnly(h.home.string() + "/").kept(h.home / "Apps/Foo.app"),
              "Apps/Foo.app");
}

TEST(HomeRelativePaths, OnlyFormsItWritesAreReadBack) {
    LinkedHome h;
    const HomeRelativePaths paths = HomeRelativePaths::resolving(h.home);
    for (const char* hostile :
         {"", ".", "..", "../../etc/Evil.app", "Apps/../../x.app", "Apps/./Foo.app", "Apps/"})
        EXPECT_EQ(paths.restored(hostile), std::nullopt) << hostile;
    // Without a home below which anything could lie, every path is kept whole and no
    // relative form means anything.
    for (const char* none : {"/", ""}) {
        const HomeRelativePaths rootHome = HomeRelativePaths::resolving(none);
        EXPECT_EQ(rootHome.kept("/opt/Tool.app"), "/opt/Tool.app");
        EXPECT_EQ(rootHome.reached("/opt/Tool.app"), "/opt/Tool.app");
        EXPECT_EQ(rootHome.restored("opt/Tool.app"), std::nullopt);
        EXPECT_TRUE(rootHome.movedHomeCandidates("/disk1/u/Foo.app").empty());
    }
    // A home that cannot be resolved is its own resolved form.
    const HomeRelativePaths missing = HomeRelativePaths::resolving(h.root.path() / "gone/u");
    EXPECT_EQ(missing.resolvedHome(), missing.home());
    EXPECT_EQ(missing.kept(h.root.path() / "gone/u/Foo.app"), "Foo.app");
}

TEST(HomeRelativePaths, APathKeptWholeUnderAnEarlierPlaceOfTheHomeIsLookedForBelowTodaysHome) {
    LinkedHome h;
    const HomeRelativePaths paths = HomeRelativePaths::resolving(h.home);
    using Paths = std::vector<fs::path>;
    EXPECT_EQ(paths.movedHomeCandidates("/disk0/u/Apps/Foo.app"), (Paths{h.home / "Apps/Foo.app"}));
    EXPECT_EQ(paths.movedHomeCandidates("/disk0/u/x/u/Foo.app"),
              (Paths{h.home / "x/u/Foo.app", h.home / "Foo.app"}));
    for (const fs::path& none : {fs::path("/opt/Tool.app"), fs::path("/disk0/uu/Foo.app"),
                                 fs::path("/disk0/u"), h.home / "Apps/Foo.app", h.real / "Apps/Foo.app"})
        EXPECT_TRUE(paths.movedHomeCandidates(none).empty()) << none;
}
