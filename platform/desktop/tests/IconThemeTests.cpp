// Icons found by name from the themes' own index files, as the freedesktop rules say: the
// theme, what it inherits (depth first), "hicolor", then loose icons; the folder of the
// size asked first, else the nearest; folders of another scale never.
#include <gtest/gtest.h>

#include "Platform/IconTheme.hpp"
#include "TempDir.hpp"
#include "ZelkorTest/FixtureFiles.hpp"

namespace {

namespace fs = std::filesystem;
using ZelkorTest::writeFile;

TEST(IconTheme, FindsByTheRulesOfTheThemeIndexes) {
    PlatformTest::TempDir dir;
    const fs::path user = dir / "user-icons", system = dir / "system-icons", pixmaps = dir / "pixmaps";
    writeFile(system / "Zel/index.theme",
              "[Icon Theme]\nName=Zel\nInherits=Mid, Other\nDirectories=48x48/apps,48x48@2/apps\n\n"
              "[48x48/apps]\nSize=48\nType=Fixed\n\n[48x48@2/apps]\nSize=48\nScale=2\nType=Fixed\n");
    writeFile(system / "Mid/index.theme",
              "[Icon Theme]\nInherits=Base\nDirectories=32x32/apps\n[32x32/apps]\nSize=32\nType=Threshold\n");
    writeFile(system / "Base/index.theme",
              "[Icon Theme]\nDirectories=16x16/apps,scalable/apps\n[16x16/apps]\nSize=16\n"
              "[scalable/apps]\nSize=128\nType=Scalable\nMinSize=8\nMaxSize=512\n");
    writeFile(system / "Other/index.theme", "[Icon Theme]\nDirectories=64x64/apps\n[64x64/apps]\nSize=64\n");
    writeFile(system / "hicolor/index.theme",
              "[Icon Theme]\nDirectories=256x256/apps\n[256x256/apps]\nSize=256\nType=Threshold\n");
    writeFile(system / "Zel/48x48@2/apps/retina.png", "p");
    writeFile(system / "Zel/48x48/apps/editor.png", "p");
    writeFile(user / "Zel/48x48/apps/mine.svg", "s");  // the same theme in another folder
    writeFile(system / "Mid/32x32/apps/editor.png", "p");
    writeFile(system / "Base/16x16/apps/small.png", "p");
    writeFile(system / "Base/scalable/apps/small.svg", "s");
    writeFile(system / "Base/16x16/apps/tiny.xpm", "x");
    writeFile(system / "Other/64x64/apps/sibling.png", "p");
    writeFile(system / "Base/16x16/apps/sibling.png", "p");
    writeFile(system / "hicolor/256x256/apps/common.png", "p");
    writeFile(pixmaps / "loose.xpm", "x");
    writeFile(dir / "absolute.png", "p");

    const Platform::IconTheme theme("Zel", {user, system}, {pixmaps});
    const struct {
        std::string name;
        std::optional<fs::path> file;
    } cases[] = {
        {"editor", system / "Zel/48x48/apps/editor.png"},  // the theme before what it inherits
        {"mine", user / "Zel/48x48/apps/mine.svg"},
        {"small", system / "Base/scalable/apps/small.svg"},   // the size asked before the nearest
        {"tiny", system / "Base/16x16/apps/tiny.xpm"},        // only one: the nearest
        {"sibling", system / "Base/16x16/apps/sibling.png"},  // depth first: Mid's Base before Other
        {"common", system / "hicolor/256x256/apps/common.png"},
        {"loose", pixmaps / "loose.xpm"},
        {"retina", std::nullopt},  // scale 2 only
        {"missing", std::nullopt},
        {"../Zel/48x48/apps/editor", std::nullopt},
        {(dir / "absolute.png").string(), dir / "absolute.png"},
        {(dir / "gone.png").string(), std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(theme.find(c.name, 64), c.file) << c.name;
}

// Themes that inherit each other, or name themselves, end.
TEST(IconTheme, InheritanceLoopsEnd) {
    PlatformTest::TempDir dir;
    writeFile(dir / "A/index.theme", "[Icon Theme]\nInherits=B,A\nDirectories=\n");
    writeFile(dir / "B/index.theme", "[Icon Theme]\nInherits=A\nDirectories=x\n[x]\nSize=10\n");
    writeFile(dir / "B/x/found.png", "p");
    const Platform::IconTheme theme("A", {dir.path()}, {});
    EXPECT_EQ(theme.find("found", 10), dir / "B/x/found.png");
    EXPECT_FALSE(theme.find("absent", 10));
}

}  // namespace
