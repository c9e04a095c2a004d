/*
 * Exercises the AppImage reader on images built in temporary folders: the fields read from one
 * image, which files count as images, versions taken from file names, the desktop files that
 * belong to an image, and rereading after a change. Tests that build images are skipped without
 * squashfs-tools, while the file name test always runs. Each of them writes its files first and
 * then compares what the reader returns with literal expectations.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>

#include "CommandKit/CommandRunner.hpp"
#include "InstalledAppsKit/AppImageReader.hpp"
#include "ZelkorTest/AppImageFixture.hpp"
#include "ZelkorTest/TempDir.hpp"

using namespace InstalledAppsKit;
using ZelkorTest::AppImageSpec;
using ZelkorTest::haveSquashfsTools;
using ZelkorTest::makeAppImage;
namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates missing parent folders and replaces an existing file. The stream is a temporary, so it
// is flushed and closed when the statement ends, before a test reads the file back.
void writeAll(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(AppImageReader, ReadsNameVersionArchitectureAndSizeWithoutRunningIt) {
    if (!haveSquashfsTools()) GTEST_SKIP() << "squashfs-tools is not installed";
    ZelkorTest::TempDir home("appimage-home");
    // One row per image: how to build it, what to call the file, and the fields expected back.
    struct Case {
        const char* what;
        AppImageSpec spec;
        const char* fileName;
        const char* name;
        const char* version;
        const char* id;
        const char* architecture;
    };
    // With the entry stored under its own name at the top, the expected identifier is that name
    // without ".desktop", its case kept.
    AppImageSpec plainEntry;
    plainEntry.entryIsLink = false;
    plainEntry.desktopName = "com.example.Joiner.desktop";
    // Without a desktop entry, name, version and identifier can come only from the file name:
    // "Tool_v2.5-x86_64.appimage" gives "Tool", "2.5" and the lowercase "tool".
    AppImageSpec noEntry;
    noEntry.desktopName.clear();
    AppImageSpec arm;
    arm.machine = 183;
    AppImageSpec riscv;
    riscv.machine = 243;
    AppImageSpec unnamed;
    unnamed.machine = 9999;
    // This entry replaces the default one and states no version, so 3.1 has to come from the file
    // name. The first row shows the opposite case: its file name says 1.0, yet the entry's 1.4.2
    // is expected. The identifier stays "joiner" although the name becomes "Joiner Pro", so it
    // does not follow the displayed name.
    AppImageSpec noVersionKey;
    noVersionKey.desktopEntry = "[Desktop Entry]\nType=Application\nName=Joiner Pro\n";
    const Case cases[] = {
        {"entry linked into usr/share",
         {},
         "Joiner-1.0-x86_64.AppImage",
         "Joiner",
         "1.4.2",
         "joiner",
         "Intel"},
        {"entry at the top", plainEntry, "j.AppImage", "Joiner", "1.4.2", "com.example.Joiner", "Intel"},
        {"no entry: from the file name", noEntry, "Tool_v2.5-x86_64.appimage", "Tool", "2.5", "tool",
         "Intel"},
        {"64-bit ARM", arm, "Joiner-aarch64.AppImage", "Joiner", "1.4.2", "joiner", "Apple Silicon"},
        // Another machine is named as its header names it, never as a build for all.
        {"RISC-V", riscv, "Joiner-riscv64.AppImage", "Joiner", "1.4.2", "joiner", "riscv"},
        {"a machine without a name", unnamed, "Joiner.AppImage", "Joiner", "1.4.2", "joiner", "ELF machine 9999"},
        {"version from the name", noVersionKey, "Joiner-3.1-x86_64.AppImage", "Joiner Pro", "3.1", "joiner",
         "Intel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = home.path() / "Applications" / c.fileName;
        makeAppImage(file, c.spec);
        const auto app = readAppImage(file);
        // Stops the test here, because the checks below dereference the optional.
        ASSERT_TRUE(app);
        EXPECT_EQ(app->name, c.name);
        EXPECT_EQ(app->version, c.version);
        EXPECT_EQ(app->bundleID, c.id);
        EXPECT_EQ(app->architecture, c.architecture);
        EXPECT_EQ(app->source, AppSource::appImage);
        EXPECT_FALSE(app->isFlatpak());
        EXPECT_EQ(app->bundleURL, file);
        EXPECT_FALSE(app->isSizeCalculating);
        // The size is that of the image file itself and is already final, with no calculation left
        // pending.
        EXPECT_EQ(app->sizeBytes, static_cast<std::int64_t>(fs::file_size(file)));
        fs::remove(file);
    }
}

// The file name neither makes nor rules out an AppImage: three files with the right extension are
// refused, while one without any extension is accepted. Links are listed when they lead to a real
// image.
TEST(AppImageReader, OnlyAnAppImageByItsHeaderIsOne) {
    if (!haveSquashfsTools()) GTEST_SKIP() << "squashfs-tools is not installed";
    ZelkorTest::TempDir home("appimage-home");
    const fs::path folder = home.path() / "Downloads";
    AppImageSpec unmarked;
    // Still a complete image with the usual extension, lacking only the mark, so that the mark
    // alone decides.
    unmarked.appImageMark = false;
    makeAppImage(folder / "Unmarked.AppImage", unmarked);
    writeAll(folder / "Script.AppImage", "#!/bin/sh\necho not an AppImage\n");
    // Forty bytes of a real program keep the ELF magic but end before the ELF header does, so the
    // reader must cope with a short read.
    writeAll(folder / "Truncated.AppImage", readAll("/usr/bin/true").substr(0, 40));
    makeAppImage(folder / "Real-1.0.AppImage", {});
    // Renamed to a command, as in ~/.local/bin: still an AppImage by its header.
    makeAppImage(folder / "joiner", {});
    fs::create_symlink(folder / "Real-1.0.AppImage", folder / "Linked.AppImage");
    // The target never exists, so this link must be left out of the listing.
    fs::create_symlink(folder / "gone", folder / "Dangling.AppImage");

    EXPECT_FALSE(readAppImage(folder / "Unmarked.AppImage"));
    EXPECT_FALSE(readAppImage(folder / "Script.AppImage"));
    EXPECT_FALSE(readAppImage(folder / "Truncated.AppImage"));
    // A folder that does not exist adds nothing and does not spoil the results of the other one.
    const auto apps = readAppImages({folder, home.path() / "missing"});
    // The indexes below depend on the order of the list: capitals come before lowercase, which
    // puts "joiner" last. The count must hold first, or the indexing would run past the end.
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[0].bundleURL.filename(), "Linked.AppImage");
    EXPECT_TRUE(apps[0].isSymlink);
    // The link keeps its own path as the listed location, while its size is taken from the file it
    // leads to.
    EXPECT_EQ(apps[0].sizePath, fs::canonical(folder / "Real-1.0.AppImage"));
    EXPECT_EQ(apps[1].bundleURL.filename(), "Real-1.0.AppImage");
    EXPECT_FALSE(apps[1].isSymlink);
    EXPECT_EQ(apps[2].bundleURL.filename(), "joiner");
    // The capital J shows that the name comes from the entry inside, not from the file name
    // "joiner".
    EXPECT_EQ(apps[2].name, "Joiner");
}

// A leading "v" or "V" is dropped, and the digits in "x86_64" are not taken for a version. A name
// without a version gives an empty string.
TEST(AppImageReader, VersionsFromFileNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Tool-1.2.3-x86_64.AppImage", "1.2.3"},
        {"tool_v2-linux.AppImage", "2"},
        {"Tool.AppImage", ""},
        {"Tool-x86_64.AppImage", ""},
        {"My App 4.0.AppImage", "4.0"},
        {"Tool-V10.AppImage", "10"},
    };
    for (const auto& [name, version] : cases) EXPECT_EQ(appImageVersionFromName(name), version) << name;
}

TEST(AppImageReader, IntegrationIsFoundByTheProgramItStartsAndALinkHasNone) {
    if (!haveSquashfsTools()) GTEST_SKIP() << "squashfs-tools is not installed";
    ZelkorTest::TempDir home("appimage-home");
    // The space in the folder name forces the entries below to quote the path, so the command has
    // to be parsed rather than cut at the first space.
    const fs::path file = home.path() / "My Apps/Joiner.AppImage";
    makeAppImage(file, {});
    fs::create_directories(home.path() / "bin");
    fs::create_symlink(file, home.path() / "bin/Joiner.AppImage");
    const fs::path data = home.path() / "data";
    // The first two entries start this very file, with and without arguments. The last one's
    // program merely begins with the same path, "Joiner.AppImage.old", so a prefix comparison
    // would wrongly claim it.
    const struct {
        const char* name;
        std::string exec;
        bool belongs;
    } entries[] = {
        {"appimagekit_aaaa-Joiner.desktop", "\"" + file.string() + "\" --no-sandbox %U", true},
        {"appimagekit_bbbb-Joiner.desktop", "\"" + file.string() + "\"", true},
        {"appimagekit_cccc-Other.desktop", "/opt/Other.AppImage %U", false},
        {"appimagekit_dddd-Near.desktop", "\"" + file.string() + ".old\" %U", false},
    };
    for (const auto& entry : entries)
        writeAll(data / "applications" / entry.name,
                 "[Desktop Entry]\nType=Application\nExec=" + entry.exec + "\n");
    // Icons carry no command of their own. The one expected shares "appimagekit_aaaa" with an
    // entry that starts the image; the other shares its prefix with an entry for a different
    // program.
    writeAll(data / "icons/hicolor/64x64/apps/appimagekit_aaaa_joiner.png", "png");
    writeAll(data / "icons/hicolor/64x64/apps/appimagekit_cccc_other.png", "png");
    const auto found = appImageIntegrationFiles(file, data);
    // Collected into a set because the order of the returned files does not matter here.
    std::set<std::string> names;
    for (const fs::path& path : found) names.insert(path.filename().string());
    EXPECT_EQ(names,
              (std::set<std::string>{"appimagekit_aaaa-Joiner.desktop", "appimagekit_bbbb-Joiner.desktop",
                                     "appimagekit_aaaa_joiner.png"}));
    EXPECT_TRUE(appImageIntegrationFiles(home.path() / "bin/Joiner.AppImage", data).empty())
        << "removing a link leaves the integration of the file it leads to";
}

// What an image holds is read once, but never kept past a change: an AppImage updated
// at its name (rewritten in place or put there anew) is read again.
TEST(AppImageReader, AnImageChangedAtItsNameIsReadAgain) {
    if (!haveSquashfsTools()) GTEST_SKIP() << "squashfs-tools is not installed";
    ZelkorTest::TempDir home("appimage-changed");
    const fs::path file = home.path() / "Applications/Writer.AppImage";
    // Going back to the first identifier at the end also catches a result remembered from the
    // first round.
    for (const char* id : {"com.example.First", "com.example.Second", "com.example.First"}) {
        SCOPED_TRACE(id);
        AppImageSpec spec;
        spec.entryIsLink = false;
        spec.desktopName = std::string(id) + ".desktop";
        makeAppImage(file, spec);
        // The second read of the unchanged file must give the same answer as the first, whether or
        // not it is served from memory.
        for (int again = 0; again < 2; ++again) {
            const auto app = readAppImage(file);
            ASSERT_TRUE(app);
            EXPECT_EQ(app->bundleID, id);
        }
    }
}
