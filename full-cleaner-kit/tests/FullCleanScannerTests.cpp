// Reads a child's /proc/<pid>/stat to see that the cleaner left it running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "CommandKit/CommandRunner.hpp"
#include "FullCleanTestSupport.hpp"
#include "FullCleanerKit/FullCleanScanner.hpp"
#include "ZelkorTest/AppImageFixture.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace {

namespace fs = std::filesystem;
using namespace FullCleanerKit;
using namespace FullCleanTest;

const std::string kSep = " \xE2\x80\xBA ";

ScannerEnvironment fixtureEnvironment(const fs::path& root) {
    ScannerEnvironment env;
    env.applicationFolders = {root / "Applications"};
    env.flatpakInstallations =
        std::vector<InstalledAppsKit::FlatpakInstallation>{{root / "flatpak", InstalledAppsKit::AppSource::flatpakUser}};
    env.desktopEntryFolders = std::vector<fs::path>{root / "desktop"};
    env.appImageFolders = std::vector<fs::path>{};
    env.toolSearchDirectories = {root / "tools-a", root / "tools-b"};
    env.toolQueryTimeout = 2.0;
    env.now = fixedNow;
    return env;
}

std::map<std::string, FullCleanItem> byName(const std::vector<FullCleanItem>& items) {
    std::map<std::string, FullCleanItem> out;
    for (const auto& item : items) out.emplace(item.displayName, item);
    return out;
}

std::vector<std::string> names(const std::vector<FullCleanItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.displayName);
    return out;
}

TEST(FullCleanScanner, CacheSweepAgesSizesAndSkipsOnBothLayouts) {
    TempDir root;
    const fs::path home = root / "home";
    // macOS layout
    writeAged(home / "Library/Caches/week-old/a/f", 9000, 8);
    writeAged(home / "Library/Caches/six-days/f", 20000, 6);
    writeAged(home / "Library/Caches/.hidden/f", 5000, 30);
    fs::create_directories(home / "Library/Caches/empty");
    writeAged(root / "elsewhere/big", 100000, 30);
    fs::create_symlink(root / "elsewhere", home / "Library/Caches/link");
    // Linux layout
    writeAged(home / ".cache/google-chrome/Default/Cache/data", 30000, 10);
    writeAged(home / ".cache/mozilla/firefox/x.default/cache2/e", 4000, 1);
    fs::create_directories(home / ".cache/undated");
    writeAged(home / ".cache/plain-file", 100, 7);

    const FullCleanScanner scanner(Platform::HomeLayout(home), 7, fixtureEnvironment(root.path()));
    const auto items = scanner.scan(FullCleanCategory::userSystemCaches);
    EXPECT_EQ(names(items), (std::vector<std::string>{"google-chrome", "six-days", "week-old", "mozilla", "plain-file"}));
    auto found = byName(items);
    EXPECT_TRUE(found.at("week-old").isRecommended);
    EXPECT_FALSE(found.at("six-days").isRecommended);
    EXPECT_TRUE(found.at("plain-file").isRecommended) << "exactly at the cut-off counts as old";
    EXPECT_FALSE(found.at("mozilla").isRecommended);
    EXPECT_EQ(found.at("week-old").url, home / "Library/Caches/week-old");
    EXPECT_EQ(found.at("google-chrome").url, home / ".cache/google-chrome");
    EXPECT_EQ(found.at("week-old").modificationDate,
              std::optional<FileDate>(std::chrono::time_point_cast<std::chrono::nanoseconds>(
                  fixedNow() - std::chrono::hours(24 * 8))));
}

// Model weights and sign-in files sit under ~/.cache as the tools lay them out; however
// old, the sweep neither offers nor preselects them, and keeps offering the rest.
TEST(FullCleanScanner, CacheSweepKeepsModelWeightsAndSignInFiles) {
    TempDir root;
    const fs::path home = root / "home";
    const fs::path cache = home / ".cache";
    writeAged(cache / "huggingface/hub/models--gpt2/blobs/0a1b", 60000, 90);
    writeAged(cache / "huggingface/token", 40, 90);
    writeAged(cache / "huggingface/stored_tokens", 80, 90);
    writeAged(cache / "huggingface/xet/chunk-cache/c1", 7000, 90);
    writeAged(cache / "whisper/base.pt", 50000, 90);
    writeAged(cache / "mlx/model.safetensors", 50000, 90);
    writeAged(cache / "torch/hub/checkpoints/resnet.pth", 50000, 90);
    writeAged(cache / "torch/kernels/k.bin", 3000, 90);
    writeAged(cache / "lm-studio/models/q4.gguf", 50000, 90);
    writeAged(cache / "lm-studio/logs/main.log", 2000, 90);
    writeAged(home / "Library/Caches/llama.cpp/models/x.gguf", 50000, 90);
    ZelkorTest::writeFile(cache / "gh-oauth-token", "gho_16C7e42F292c6912E7710c838347Ae178B4a\n");
    writeAged(cache / "pip/http/a/b/c/d/e/0f1e2d", 9000, 90);

    const FullCleanScanner scanner(Platform::HomeLayout(home), 7, fixtureEnvironment(root.path()));
    const auto items = scanner.scan(FullCleanCategory::userSystemCaches);
    std::vector<std::string> shown = names(items);
    std::sort(shown.begin(), shown.end());
    // Of a tool's folder in the cache home that holds weights, only what is named as a
    // cache or a log is offered.
    EXPECT_EQ(shown, (std::vector<std::string>{"lm-studio" + kSep + "logs", "pip"}));
    for (const auto& item : items) {
        for (const char* kept : {"huggingface/hub", "huggingface/token", "whisper", "mlx", "checkpoints", "models"})
            EXPECT_EQ(item.url.string().find(kept), std::string::npos) << item.url;
        EXPECT_TRUE(item.isRecommended) << item.displayName;
    }
}

TEST(FullCleanScanner, ContainersSimulatorsAndDeviceSupport) {
    TempDir root;
    const fs::path home = root / "home";
    writeAged(home / "Library/Containers/com.x.App/Data/Library/Caches/img/1", 3000, 20);
    writeAged(home / "Library/Containers/com.y.NoCaches/Data/Documents/doc", 3000, 20);
    writeAged(home / ".var/app/org.foo.App/cache/fontconfig/c", 6000, 20);
    writeAged(home / ".var/app/org.foo.App/data/keep", 6000, 20);
    writeAged(home / "Library/Group Containers/group.z/Library/Caches/shared/s", 2000, 20);
    writeAged(home / "Library/Developer/CoreSimulator/Caches/dyld/x", 1000, 20);
    writeAged(home / "Library/Developer/CoreSimulator/Devices/ABC/data", 2000, 20);
    writeAged(home / "Library/Developer/Xcode/watchOS DeviceSupport/10.0/sym", 1000, 20);
    writeAged(home / "Library/Developer/Xcode/iOS DeviceSupport/17.1/sym", 1000, 20);

    const FullCleanScanner scanner(Platform::HomeLayout(home), 7, fixtureEnvironment(root.path()));
    auto app = byName(scanner.scan(FullCleanCategory::appContainers));
    ASSERT_EQ(app.size(), 2u);
    EXPECT_EQ(app.at("com.x.App" + kSep + "img").url, home / "Library/Containers/com.x.App/Data/Library/Caches/img");
    EXPECT_EQ(app.at("org.foo.App" + kSep + "fontconfig").url, home / ".var/app/org.foo.App/cache/fontconfig");
    EXPECT_EQ(names(scanner.scan(FullCleanCategory::groupContainers)),
              std::vector<std::string>{"group.z" + kSep + "shared"});
    EXPECT_EQ(names(scanner.scan(FullCleanCategory::simulatorRuntimes)),
              (std::vector<std::string>{"Caches" + kSep + "dyld", "Devices" + kSep + "ABC"}));
    EXPECT_EQ(names(scanner.scan(FullCleanCategory::xcodeDeviceSupport)),
              (std::vector<std::string>{"iOS" + kSep + "17.1", "watchOS" + kSep + "10.0"}));
    EXPECT_TRUE(scanner.scan(FullCleanCategory::launchServices).empty());

    const FullCleanScanner bare(Platform::HomeLayout(root / "nohome"), 7, fixtureEnvironment(root.path()));
    for (FullCleanCategory c : allFullCleanCategories()) EXPECT_TRUE(bare.scan(c).empty()) << rawValue(c);
}

TEST(FullCleanScanner, LeftoverNameRules) {
    const std::set<std::string> installed{"com.example.installed"};
    const std::pair<const char*, bool> cases[] = {
        {"com.example.tool", true},        {"com.example", false},
        {"com.apple.finder", false},       {"Com.Apple.Foo", true},
        {"de.example.tool", true},         {"com.example.My App", false},
        {"com.example.installed", false},  {"com.example.Installed", true},
        // An installed application's helper, and the desktop's own folders, are nobody's leftovers.
        {"com.example.installed.agent", false}, {"org.gnome.Weather", false},
        {"IO..example..x", false},         {"me.a.b", true},
        {"..com.a", false},
    };
    for (const auto& [base, expected] : cases) EXPECT_EQ(isLeftoverName(base, installed), expected) << base;
}

TEST(FullCleanScanner, LeftoversSkipInstalledAppsOfBothSystems) {
    TempDir root;
    const fs::path home = root / "home";
    writeInfoPlist(root / "Applications/Installed.app", "com.example.installed", false);
    writeInfoPlist(home / "Applications/Binary.app", "com.example.binary", true);
    writeInfoPlist(root / "Applications/Vendor/Nested.app", "com.example.nested", false);
    fs::create_directories(root / "Applications/Broken.app/Contents");
    std::ofstream(root / "Applications/Broken.app/Contents/Info.plist") << "not a plist";
    ASSERT_EQ(::mkfifo((root / "Applications/Fifo.app").c_str(), 0644), 0);
    // A FIFO where the Info.plist should be must not stall the scan.
    fs::create_directories(root / "Applications/Stall.app/Contents");
    ASSERT_EQ(::mkfifo((root / "Applications/Stall.app/Contents/Info.plist").c_str(), 0644), 0);
    makeFlatpak(root / "flatpak", "org.flat.Installed");
    fs::create_directories(root / "desktop");
    std::ofstream(root / "desktop/org.desk.Installed.desktop") << "[Desktop Entry]\n";

    writeAged(home / "Library/Preferences/com.example.tool.plist", 100, 1);
    writeAged(home / "Library/Preferences/com.example.installed.plist", 100, 1);
    writeAged(home / "Library/Preferences/com.example.binary.plist", 100, 1);
    writeAged(home / "Library/Preferences/com.example.nested.plist", 100, 1);
    writeAged(home / "Library/Saved Application State/com.example.tool.savedState/w", 100, 1);
    writeAged(home / "Library/Application Support/com.example.gone/x", 100, 1);
    writeAged(home / ".config/com.linux.gone/settings", 100, 1);
    writeAged(home / ".var/app/org.flat.Installed/data/x", 100, 1);
    writeAged(home / ".var/app/org.flat.Removed/data/x", 100, 1);
    writeAged(home / ".local/share/org.desk.Installed/x", 100, 1);
    writeAged(home / ".cache/net.example.cache/x", 100, 100);

    const FullCleanScanner scanner(Platform::HomeLayout(home), 7, fixtureEnvironment(root.path()));
    EXPECT_EQ(InstalledAppsKit::readInstalledSet(scanner.installedPlaces()).ids(),
              (std::set<std::string>{"com.example.installed", "com.example.binary", "org.flat.Installed",
                                     "org.desk.Installed"}));
    const auto items = scanner.scan(FullCleanCategory::appLeftovers);
    auto found = byName(items);
    EXPECT_EQ(items.size(), 7u) << testing::PrintToString(names(items));
    for (const char* name : {"com.example.tool.plist", "com.example.nested.plist", "com.example.tool.savedState",
                             "com.example.gone", "com.linux.gone", "org.flat.Removed", "net.example.cache"})
        EXPECT_TRUE(found.count(name)) << name;
    for (const auto& item : items) EXPECT_FALSE(item.isRecommended);
}

// An AppImage the Apps screen lists keeps its settings out of the leftovers, known as
// that screen knows it: by its header whatever its file is called, by the desktop file
// ID inside it, in the user's own download folder whatever its language, and as the
// remembered target of a link that is gone.
TEST(FullCleanScanner, SettingsOfAnInstalledAppImageAreNoLeftovers) {
    if (!ZelkorTest::haveSquashfsTools()) GTEST_SKIP() << "squashfs-tools is not installed";
    struct Case {
        const char* name;
        /// Where the AppImage is made, below the test's root; a link target when `remembered`.
        const char* file;
        bool remembered = false;
    };
    const Case cases[] = {
        {"a linked target", "elsewhere/Writer.AppImage", true},
        {"a header-only name", "home/.local/bin/writer"},
        {"a localised download folder", "home/下载/word-processor-3.0-x86_64.AppImage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const fs::path home = root / "home";
        fs::create_directories(home / ".config");
        std::ofstream(home / ".config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n";
        ZelkorTest::AppImageSpec spec;
        spec.desktopName = "org.example.Writer.desktop";
        spec.desktopEntry = "[Desktop Entry]\nType=Application\nName=Writer\n";
        ZelkorTest::makeAppImage(root / c.file, spec);
        for (const char* id : {"org.example.Writer", "org.example.Gone"})
            writeAged(home / ".config" / id / "settings", 3000, 30);
        ScannerEnvironment env = fixtureEnvironment(root.path());
        env.appImageFolders.reset();
        if (c.remembered) env.linkTargets = {root / c.file};
        const FullCleanScanner scanner(Platform::HomeLayout(home), 7, env);
        EXPECT_EQ(names(scanner.scan(FullCleanCategory::appLeftovers)),
                  std::vector<std::string>{"org.example.Gone"});
    }
}

// Where the search of the home for AppImages reaches its bound before it has read the
// whole home, an AppImage it did not reach may own any settings folder: the category
// offers none then, as it offers none an AppImage may go by.
TEST(FullCleanScanner, NoLeftoversWhereTheSearchForAppImagesStoppedShort) {
    TempDir root;
    const fs::path home = root / "home";
    writeAged(home / ".config/org.example.Gone/settings", 3000, 30);
    for (int i = 0; i < 30; ++i) writeAged(home / "big" / ("f" + std::to_string(i)), 10, 30);
    const struct {
        std::optional<std::size_t> budget;
        std::vector<std::string> offered;
    } cases[] = {{std::nullopt, {"org.example.Gone"}}, {5, {}}};
    for (const auto& c : cases) {
        ScannerEnvironment env = fixtureEnvironment(root.path());
        env.appImageSearchBudget = c.budget;
        const FullCleanScanner scanner(Platform::HomeLayout(home), 7, env);
        EXPECT_EQ(names(scanner.scan(FullCleanCategory::appLeftovers)), c.offered) << c.budget.value_or(0);
    }
}

// With no installations given, the scanner takes the machine's own list, including
// the installations Flatpak's configuration adds: an app deployed in one keeps its data.
TEST(FullCleanScanner, LeftoversFollowTheInstallationsFlatpakIsConfiguredWith) {
    TempDir root;
    const fs::path home = root / "home";
    const fs::path extra = root / "extra-flatpak";
    fs::create_directories(root / "etc/installations.d");
    std::ofstream(root / "etc/installations.d/extra.conf")
        << "[Installation \"extra\"]\nPath=" << extra.string() << "\nDisplayName=Extra\nPriority=5\n";
    std::ofstream(root / "etc/installations.d/broken.conf") << "Path=" << (root / "broken").string() << "\n[";
    makeFlatpak(extra, "org.example.Flat");
    writeAged(home / ".var/app/org.example.Flat/data/x", 100, 1);
    writeAged(home / ".var/app/org.flat.Removed/data/x", 100, 1);

    const char* saved = std::getenv("FLATPAK_CONFIG_DIR");
    const std::string savedText = saved ? saved : "";
    ::setenv("FLATPAK_CONFIG_DIR", (root / "etc").c_str(), 1);
    ScannerEnvironment env = fixtureEnvironment(root.path());
    env.flatpakInstallations.reset();
    const FullCleanScanner scanner(Platform::HomeLayout(home), 7, env);
    const auto places = scanner.installedPlaces();
    const auto items = scanner.scan(FullCleanCategory::appLeftovers);
    if (saved)
        ::setenv("FLATPAK_CONFIG_DIR", savedText.c_str(), 1);
    else
        ::unsetenv("FLATPAK_CONFIG_DIR");

    std::vector<fs::path> roots;
    for (const auto& installation : places.flatpakInstallations) roots.push_back(installation.root);
    EXPECT_EQ(roots, (std::vector<fs::path>{home / ".local/share/flatpak", "/var/lib/flatpak", extra}));
    EXPECT_TRUE(InstalledAppsKit::readInstalledSet(places).ids().count("org.example.Flat"));
    EXPECT_EQ(names(items), std::vector<std::string>{"org.flat.Removed"});
}

struct ToolCase {
    const char* name;
    std::string script;
    bool expectItem;
};

TEST(FullCleanScanner, ToolCachesAcceptOnlySafeAnswersFromTheToolFolders) {
    TempDir root;
    const fs::path home = root / "home";
    const fs::path cache = root / "brew-cache";
    writeAged(cache / "bottle.tar.gz", 50000, 1);
    fs::create_directories(home / ".cache");
    const std::vector<ToolCase> cases = {
        {"success", "echo '" + cache.string() + "'", true},
        {"blank lines first", "printf '\\n\\n%s\\n' '" + cache.string() + "/'", true},
        {"exit 1", "echo '" + cache.string() + "'; exit 1", false},
        {"time-out", "sleep 10; echo '" + cache.string() + "'", false},
        {"relative", "echo brew-cache", false},
        {"not normal", "echo '" + (root / "x/../brew-cache").string() + "'", false},
        {"root", "echo /", false},
        {"home", "echo '" + home.string() + "'", false},
        {"above home", "echo '" + root.path().string() + "'", false},
        {"xdg root", "echo '" + (home / ".cache").string() + "'", false},
        {"missing", "echo '" + (root / "none").string() + "'", false},
    };
    for (const ToolCase& c : cases) {
        fs::remove_all(root / "tools-b");
        writeExecutable(root / "tools-b/brew", "#!/bin/sh\n" + c.script + "\n");
        const FullCleanScanner scanner(Platform::HomeLayout(home), 7, [&] {
            auto env = fixtureEnvironment(root.path());
            env.toolQueryTimeout = 0.5;
            return env;
        }());
        const auto items = scanner.scan(FullCleanCategory::homebrewCache);
        ASSERT_EQ(items.size(), c.expectItem ? 1u : 0u) << c.name;
        if (c.expectItem) {
            EXPECT_EQ(items[0].url, cache) << c.name;
            EXPECT_EQ(items[0].displayName, "Homebrew downloads cache");
            EXPECT_TRUE(items[0].isRecommended);
        }
    }
    // A tool outside the searched folders is never used.
    fs::remove_all(root / "tools-b");
    writeExecutable(root / "elsewhere/brew", "#!/bin/sh\necho '" + cache.string() + "'\n");
    const FullCleanScanner scanner(Platform::HomeLayout(home), 7, fixtureEnvironment(root.path()));
    EXPECT_TRUE(scanner.scan(FullCleanCategory::homebrewCache).empty());
    EXPECT_FALSE(scanner.findTool("brew").has_value());
}

TEST(FullCleanScanner, TimedOutToolLosesItsWholeProcessGroup) {
    TempDir root;
    const fs::path pidFile = root / "child.pid";
    writeExecutable(root / "tools-a/go",
                    "#!/bin/sh\nsleep 30 &\necho $! > '" + pidFile.string() + "'\nwait\n");
    ScannerEnvironment env = fixtureEnvironment(root.path());
    env.toolQueryTimeout = 0.5;
    const FullCleanScanner scanner(Platform::HomeLayout(root / "home"), 7, env);
    EXPECT_TRUE(scanner.scan(FullCleanCategory::goBuildCache).empty());
    std::ifstream in(pidFile);
    pid_t child = 0;
    ASSERT_TRUE(in >> child);
    // Gone, or at most a zombie waiting for its reaper; the kill may take a moment to land.
    std::string state;
    const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string pid, comm;
        if (!(stat >> pid >> comm >> state) || state == "Z") {
            state = "gone";
            break;
        }
        ::usleep(50'000);
    }
    EXPECT_EQ(state, "gone");
}

// `du -sB1` of a path, as the system's own tool counts it.
std::int64_t duBytes(const fs::path& path) {
    const auto r = CommandKit::CommandRunner::run("/usr/bin/du", {"-sB1", path.string()}, 60.0, 1 << 20,
                                                  std::nullopt, 0.5);
    return r.exitCode == 0 ? std::stoll(r.stdoutText) : -1;
}

// What each cache item shows is what moving it frees, as du counts it: every folder's own
// blocks (thousands of small folders are a fifth of a cache), each inode once, and nothing
// for a file that keeps another name outside the item, also in the parts of a split folder.
TEST(FullCleanScannerTest, ItemSizesAreWhatMovingFreesAsDuCountsIt) {
    TempDir root;
    const fs::path home = root / "home";
    const fs::path caches = home / "Library/Caches";
    // 3,031 folders, one small file in each.
    for (int a = 0; a < 30; ++a)
        for (int b = 0; b < 100; ++b)
            writeAged(caches / "many" / std::to_string(a) / std::to_string(b) / "f", 10, 30);
    writeAged(caches / "many/top", 10, 30);
    // Hard links within one item count once; a name outside the items frees nothing.
    writeAged(caches / "linked/inside", 64 * 1024, 30);
    fs::create_hard_link(caches / "linked/inside", caches / "linked/again");
    writeAged(home / "Documents/kept.bin", 128 * 1024, 30);
    fs::create_hard_link(home / "Documents/kept.bin", caches / "linked/kept-too");
    // A cache split along its layout: the archive entry with a database stays whole and
    // unticked, its neighbours go as the cache's one row, a unit's file with a name outside
    // counts nothing.
    writeAged(caches / "uv/archive-v0/pkgs/plain", 32 * 1024, 30);
    fs::create_hard_link(home / "Documents/kept.bin", caches / "uv/archive-v0/pkgs/shared");
    writeAged(caches / "uv/archive-v0/lone", 100, 30);
    fs::create_hard_link(home / "Documents/kept.bin", caches / "uv/archive-v0/loose");
    for (const char* own : {"CACHEDIR.TAG", ".gitignore", ".lock"}) writeAged(caches / "uv" / own, 10, 30);
    ZelkorTest::writeFile(caches / "uv/archive-v0/data/app.db",
                          std::string("SQLite format 3\0", 16) + std::string(8192, 'd'));

    const FullCleanScanner scanner(Platform::HomeLayout(home), 7, fixtureEnvironment(root.path()));
    std::map<std::string, std::int64_t> sizes;
    std::set<std::string> ticked;
    for (const FullCleanItem& item : scanner.scan(FullCleanCategory::userSystemCaches)) {
        sizes[item.url.lexically_relative(caches).string()] = item.sizeBytes;
        if (item.isRecommended) ticked.insert(item.url.lexically_relative(caches).string());
    }
    EXPECT_EQ(sizes.at("many"), duBytes(caches / "many"));
    const struct stat kept = [&] {
        struct stat info {};
        ::lstat((home / "Documents/kept.bin").c_str(), &info);
        return info;
    }();
    EXPECT_EQ(sizes.at("linked"), duBytes(caches / "linked") - kept.st_blocks * 512);
    EXPECT_EQ(sizes.at("uv"), duBytes(caches / "uv/archive-v0/pkgs") - kept.st_blocks * 512);
    EXPECT_EQ(sizes.at("uv/archive-v0/lone"), duBytes(caches / "uv/archive-v0/lone"));
    EXPECT_EQ(sizes.at("uv/archive-v0/data"), duBytes(caches / "uv/archive-v0/data"));
    // A file loose in the bucket is no entry uv makes: listed, not ticked.
    EXPECT_EQ(ticked, (std::set<std::string>{"many", "linked", "uv"}));
    // A part that frees nothing is not offered.
    EXPECT_FALSE(sizes.count("uv/archive-v0/loose"));
}

}  // namespace
