#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "InstalledAppsKit/InstalledCopies.hpp"
#include "ZelkorTest/TempDir.hpp"

using namespace InstalledAppsKit;
namespace fs = std::filesystem;

namespace {

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

std::set<std::string> below(const fs::path& home, const std::vector<fs::path>& found) {
    std::set<std::string> out;
    for (const fs::path& file : found) out.insert(file.lexically_relative(home).string());
    return out;
}

}  // namespace

// AppImages are found wherever they are kept in the home down to four folder levels,
// neither in hidden folders nor through links; a search that reaches its bound of
// entries says so and names the folder it was reading, which it did not finish.
TEST(AppImageSearch, FindsThemBelowTheHomeAndSaysWhereItStoppedShort) {
    ZelkorTest::TempDir dir("appimage-search");
    const fs::path home = dir.path();
    touch(home / "opt/Far/Far-2.0-x86_64.AppImage");
    touch(home / "a/b/c/Deep.appimage");
    touch(home / "a/b/c/d/Beyond.AppImage");
    touch(home / ".hidden/Hidden.AppImage");
    touch(home / "elsewhere/Linked/Linked.AppImage");
    fs::create_directories(home / "links");
    fs::create_directory_symlink(home / "elsewhere/Linked", home / "links/Linked");
    fs::create_symlink(home / "opt/Far/Far-2.0-x86_64.AppImage", home / "links/Far.AppImage");
    touch(home / "notes/readme.txt");

    bool incomplete = false;
    fs::path stoppedIn;
    const auto found = appImagesBelow({home}, 4, 200'000, incomplete, &stoppedIn);
    EXPECT_EQ(below(home, found), (std::set<std::string>{"opt/Far/Far-2.0-x86_64.AppImage", "a/b/c/Deep.appimage",
                                                         "elsewhere/Linked/Linked.AppImage"}));
    EXPECT_FALSE(incomplete);
    EXPECT_TRUE(stoppedIn.empty());

    // One folder of many entries: the bound is reached inside it. A bound of exactly
    // every entry there is reads them all.
    ZelkorTest::TempDir other("appimage-search-big");
    for (int i = 0; i < 30; ++i) touch(other.path() / "big" / ("f" + std::to_string(i)));
    const struct {
        std::size_t budget;
        bool incomplete;
    } cases[] = {{10, true}, {30, true}, {31, false}, {1000, false}};
    for (const auto& c : cases) {
        bool cut = false;
        fs::path where;
        appImagesBelow({other.path()}, 4, c.budget, cut, &where);
        EXPECT_EQ(cut, c.incomplete) << c.budget;
        EXPECT_EQ(where, c.incomplete ? other.path() / "big" : fs::path()) << c.budget;
    }

    // A checkout far larger than the bound beside an AppImage two folders down: the
    // shallow folders are all read before the checkout's depths, whichever the folder
    // lists first, so the AppImage is found and the search stops inside the checkout.
    ZelkorTest::TempDir mixed("appimage-search-mixed");
    for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 10; ++b)
            for (int f = 0; f < 10; ++f)
                touch(mixed.path() / "checkout" / std::to_string(a) / std::to_string(b) / ("f" + std::to_string(f)));
    touch(mixed.path() / "opt/Far/Far.AppImage");
    bool cut = false;
    fs::path where;
    EXPECT_EQ(below(mixed.path(), appImagesBelow({mixed.path()}, 4, 200, cut, &where)),
              std::set<std::string>{"opt/Far/Far.AppImage"});
    EXPECT_TRUE(cut);
    EXPECT_EQ(where.parent_path().parent_path(), mixed.path() / "checkout");
}
