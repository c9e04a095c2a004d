/*
 * Checks how a Mac folder path, given relative to a home, becomes an ordered list of places: the
 * literal path below the home first, then its XDG or Flatpak counterparts. The first test compares
 * whole lists against fixed bases, and the second checks where the bases come from when they are
 * defaults or read from the environment. The last builds real folders and checks which candidates
 * remain once missing ones are dropped. The second test changes process-wide environment variables
 * and puts them back before it checks anything.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Platform/HomeLayout.hpp"
#include "TempDir.hpp"

namespace {

namespace fs = std::filesystem;
using Platform::HomeLayout;
using Platform::XdgBaseDirs;

HomeLayout customLayout() {
    // Four different roots, in the order cache, config, data, state, so a counterpart taken from
    // the wrong base shows up as a wrong path.
    return HomeLayout("/h", XdgBaseDirs{"/xc", "/xg", "/xd", "/xs"});
}

struct Row {
    const char* relative;
    std::vector<fs::path> expected;
};

TEST(PlatformHomeLayout, EachMacFolderResolvesToLiteralThenCounterparts) {
    // What follows the known Mac folder is carried over to each counterpart: "Library/Application
    // Support/Code/Cache" leaves "Code/Cache", put below /xg and then /xd. The last rows give an
    // empty list: "Library/Caches/../../.." reduces to "..", which is outside the home.
    const std::vector<Row> rows = {
        {"Library/Caches", {"/h/Library/Caches", "/xc"}},
        {"Library/Caches/com.google.Chrome", {"/h/Library/Caches/com.google.Chrome", "/xc/com.google.Chrome"}},
        {"Library/Application Support", {"/h/Library/Application Support", "/xg", "/xd"}},
        {"Library/Application Support/Code/Cache",
         {"/h/Library/Application Support/Code/Cache", "/xg/Code/Cache", "/xd/Code/Cache"}},
        {"Library/Preferences/x.plist", {"/h/Library/Preferences/x.plist", "/xg/x.plist"}},
        {"Library/Logs", {"/h/Library/Logs", "/xs"}},
        {"Library/Logs/DiagnosticReports", {"/h/Library/Logs/DiagnosticReports", "/xs/DiagnosticReports"}},
        {"Library/Containers", {"/h/Library/Containers", "/h/.var/app"}},
        {"Library/Containers/org.app", {"/h/Library/Containers/org.app", "/h/.var/app/org.app"}},
        {"Library/Containers/org.app/Data/Library/Caches",
         {"/h/Library/Containers/org.app/Data/Library/Caches", "/h/.var/app/org.app/cache"}},
        {"Library/Containers/org.app/Data/Library/Caches/img",
         {"/h/Library/Containers/org.app/Data/Library/Caches/img", "/h/.var/app/org.app/cache/img"}},
        // Other places inside a container have no Flatpak counterpart.
        {"Library/Containers/org.app/Data/Documents", {"/h/Library/Containers/org.app/Data/Documents"}},
        {"Library/Saved Application State", {"/h/Library/Saved Application State"}},
        {"Library/Developer/Xcode/DerivedData", {"/h/Library/Developer/Xcode/DerivedData"}},
        {"Library", {"/h/Library"}},
        {".cache/huggingface", {"/h/.cache/huggingface"}},
        {".ollama/models", {"/h/.ollama/models"}},
        {"./Library//Caches/", {"/h/Library/Caches", "/xc"}},
        {"", {}},
        {"/etc", {}},
        {"Library/Caches/../../..", {}},
        {"..", {}},
    };
    const HomeLayout layout = customLayout();
    for (const Row& row : rows) {
        // Comparing vectors checks order and count as well as the paths.
        EXPECT_EQ(layout.candidates(row.relative), row.expected) << row.relative;
    }
}

TEST(PlatformHomeLayout, DefaultsSitBelowTheHomeAndEnvironmentIsHonouredOnlyWhenAbsolute) {
    const HomeLayout plain("/home/u");
    // Index 0 is the literal path, so 1 is the first counterpart and 2 the second.
    EXPECT_EQ(plain.candidates("Library/Caches/a")[1], fs::path("/home/u/.cache/a"));
    EXPECT_EQ(plain.candidates("Library/Logs")[1], fs::path("/home/u/.local/state"));
    EXPECT_EQ(plain.candidates("Library/Application Support/b")[2], fs::path("/home/u/.local/share/b"));

    const char* names[] = {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};
    // An empty optional marks a variable that was unset, which differs from one set to an empty
    // text when it is put back.
    std::vector<std::optional<std::string>> saved;
    for (const char* n : names) {
        const char* v = std::getenv(n);
        // The value is copied, because the setenv calls below may invalidate the pointer getenv
        // returned.
        saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
    ::setenv("XDG_CACHE_HOME", "/var/tmp/c/", 1);
    ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("XDG_STATE_HOME", "/st", 1);
    // Built while the test values stand but checked after they are gone, so the layout has to hold
    // what it read.
    const HomeLayout env = HomeLayout::fromEnvironment("/home/u");
    for (std::size_t i = 0; i < 4; ++i) {
        if (saved[i])
            ::setenv(names[i], saved[i]->c_str(), 1);
        else
            ::unsetenv(names[i]);
    }
    // Path comparison tells a trailing slash apart, so this expects the value unchanged; joining
    // "x" to it below still gives a single slash.
    EXPECT_EQ(env.bases().cacheHome, fs::path("/var/tmp/c/"));
    // The relative value is passed over for the default, just as the unset data variable is.
    EXPECT_EQ(env.bases().configHome, fs::path("/home/u/.config"));
    EXPECT_EQ(env.bases().dataHome, fs::path("/home/u/.local/share"));
    EXPECT_EQ(env.bases().stateHome, fs::path("/st"));
    EXPECT_EQ(env.candidates("Library/Caches/x")[1], fs::path("/var/tmp/c/x"));
}

TEST(PlatformHomeLayout, ExistingKeepsOrderAndSkipsMissingPlaces) {
    PlatformTest::TempDir home;
    fs::create_directories(home / ".cache/pip");
    fs::create_directories(home / "Library/Caches/pip");
    fs::create_directories(home / ".local/share/App");
    fs::create_directories(home / ".config");
    // The link's target is absent but the link itself is there, and the expectation below counts
    // that as existing.
    fs::create_symlink("/nonexistent", home / ".config/App");
    const HomeLayout layout(home.path());
    // The cache folder was made first, yet the literal path must lead: order comes from the
    // candidates, not from creation.
    EXPECT_EQ(layout.existing("Library/Caches/pip"),
              (std::vector<fs::path>{home / "Library/Caches/pip", home / ".cache/pip"}));
    // The literal folder was never made, so the list starts with the config counterpart.
    EXPECT_EQ(layout.existing("Library/Application Support/App"),
              (std::vector<fs::path>{home / ".config/App", home / ".local/share/App"}));
    EXPECT_TRUE(layout.existing("Library/Logs/none").empty());
}

}  // namespace
