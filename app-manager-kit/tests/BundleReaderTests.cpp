/*
 * Checks how application bundles become list entries: the label derived from an executable's
 * header bytes, the rule that marks a bundle protected, and the full listing
 * AppManager::readInstalledApps makes from folders on disk. Small helpers assemble Mach-O headers
 * in memory, which the label test passes straight to the parser and the listing test writes as a
 * bundle's executable. The listing test builds good and bad bundles in a temporary folder, then
 * compares the whole result, order included, with the expected rows.
 */
#include <gtest/gtest.h>

#include "AppFixtures.hpp"
#include "AppManagerKit/AppManager.hpp"
#include "InstalledAppsKit/BundleReader.hpp"

namespace {

using namespace AppManagerKit;
using namespace InstalledAppsKit;
using namespace AppTest;

// Most significant byte first, so 0xCAFEBABE gives CA FE BA BE. The braces build the string from
// four characters, so zero bytes are kept and the result is four bytes long for any value.
std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
// The reverse byte order of be32: 0xFEEDFACF gives CF FA ED FE.
std::string le32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
// Builds an 8-byte header, magic and count, followed by one record per CPU type: 20 bytes, or 32
// in the 64-bit form. Everything after the type is zero, so two types in the 32-bit form make 8 +
// 2 * 20 = 48 bytes and no record points at real code.
std::string fat(const std::vector<std::uint32_t>& types, bool fat64, bool swapped) {
    // The magic goes through the same writer as the other fields, so a swapped header can be
    // recognised by its magic alone.
    auto w = [&](std::uint32_t v) { return swapped ? le32(v) : be32(v); };
    std::string out = w(fat64 ? 0xCAFEBABF : 0xCAFEBABE) + w(static_cast<std::uint32_t>(types.size()));
    for (std::uint32_t t : types) out += w(t) + std::string(fat64 ? 28 : 16, '\0');
    return out;
}

TEST(MachOTest, ArchitectureLabels) {
    const std::uint32_t arm = cpuTypeArm64, x86 = cpuTypeX86_64, ppc = 18;
    // "Universal" is both the label for two architectures and the fallback for unknown types,
    // foreign formats and empty input. The ELF row passes its length because its last byte is
    // zero, and its literal is split so that the E is not taken as a further hex digit of \x7f.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {le32(0xFEEDFACF) + le32(arm) + std::string(24, '\0'), "Apple Silicon"},
        {le32(0xFEEDFACF) + le32(x86) + std::string(24, '\0'), "Intel"},
        {be32(0xFEEDFACF) + be32(x86), "Intel"},
        {fat({x86, arm}, false, false), "Universal"},
        {fat({arm}, true, false), "Apple Silicon"},
        {fat({x86}, false, true), "Intel"},
        {fat({x86}, true, true), "Intel"},
        {fat({ppc}, false, false), "Universal"},
        // Counts the file cannot hold are refused instead of read past the header.
        {be32(0xCAFEBABE) + be32(1000) + be32(arm), "Universal"},
        {be32(0xCAFEBABE) + be32(0), "Universal"},
        {std::string("\x7f" "ELF\x02\x01\x01\x00", 8), "Universal"},
        {"", "Universal"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(architectureLabelFor(machOArchitectures(cases[i].first)), cases[i].second) << i;
}

// Either the resolved path or the identifier can protect a bundle. The identifier prefix includes
// its final dot, so com.appleseed.Seed does not match com.apple.
TEST(BundleReaderTest, ProtectionRule) {
    // The listed path is where the bundle was found and the resolved one is where links lead; the
    // second row is protected through its target although it is listed in a home folder.
    struct Case {
        const char* listed;
        const char* resolved;
        const char* id;
        bool protectedApp;
    };
    const Case cases[] = {
        {"/System/Applications/Notes.app", "/System/Applications/Notes.app", "org.x.notes", true},
        {"/home/u/Applications/Link.app", "/System/Applications/Notes.app", "org.x.notes", true},
        {"/Applications/Safari.app", "/Applications/Safari.app", "com.apple.Safari", true},
        {"/Applications/Seed.app", "/Applications/Seed.app", "com.appleseed.Seed", false},
        {"/Applications/Sys.app", "/Applications/Sys.app", "org.System.x", false},
        {"/Applications/Sys.app", "/Systemic/Sys.app", "org.x", true},
    };
    for (const Case& c : cases) EXPECT_EQ(isProtectedBundle(c.listed, c.resolved, c.id), c.protectedApp) << c.listed;
}

TEST(BundleReaderTest, ReadsBundlesAsListed) {
    TempDir root;
    const fs::path system = root / "Applications", user = root / "home/Applications";
    // Both name keys are set to show that the display name wins: the row reads Zeta, not ZetaName.
    makeBundle(system / "Zeta.app", {{"CFBundleIdentifier", "org.z.Zeta"}, {"CFBundleDisplayName", "Zeta"},
                                     {"CFBundleName", "ZetaName"}, {"CFBundleShortVersionString", "2.0"},
                                     {"CFBundleExecutable", "Zeta"}});
    writeFile(system / "Zeta.app/Contents/MacOS/Zeta", fat({cpuTypeArm64}, false, false));
    // A display name that is a number is passed over for CFBundleName, and with no short version
    // CFBundleVersion supplies the 77.
    makeBundle(system / "Binary.app", {{"CFBundleIdentifier", "org.b.Bin"}, {"CFBundleName", "Bin Tool"},
                                       {"CFBundleVersion", "77"}, {"CFBundleDisplayName", std::int64_t{5}}}, true);
    // An empty identifier still gives an entry, named after the folder, while a missing or
    // non-string one, as in the next two bundles, gives none.
    makeBundle(system / "My Tool.app", {{"CFBundleIdentifier", ""}});
    makeBundle(system / "NoId.app", {{"CFBundleName", "x"}});
    makeBundle(system / "NumId.app", {{"CFBundleIdentifier", std::int64_t{3}}});
    writeFile(system / "Broken.app/Contents/Info.plist", "<?xml version=\"1.0\"?><plist><dict><key>");
    // The suffix is matched by case, so this bundle is left out although its property list is
    // valid.
    makeBundle(system / "Upper.APP", {{"CFBundleIdentifier", "org.u"}});
    writeFile(system / "file.app", "plain");
    makeBundle(system / "Folder/Inner.app", {{"CFBundleIdentifier", "org.inner"}});
    // "App 10" against "App 2" below shows that digits are ordered as numbers, not character by
    // character.
    makeBundle(system / "Apple.app", {{"CFBundleIdentifier", "com.apple.Safari"}, {"CFBundleName", "App 10"}});
    makeBundle(system / "Seed.app", {{"CFBundleIdentifier", "com.appleseed.x"}, {"CFBundleName", "App 2"},
                                     {"CFBundleExecutable", "../../Zeta.app/Contents/MacOS/Zeta"}});
    makeBundle(system / "lower.app", {{"CFBundleIdentifier", "org.l"}, {"CFBundleName", "apple pie"}});
    makeBundle(user / "Zeta.app", {{"CFBundleIdentifier", "org.z.Zeta"}, {"CFBundleDisplayName", "Zeta"}});
    fs::create_directory_symlink(system / "Binary.app", user / "Link.app");

    // The missing folder adds no entries and does not stop the others from being read.
    const auto apps = AppManager::readInstalledApps({system, user, root / "missing"}, {}, {});
    std::vector<std::string> rows;
    for (const auto& a : apps)
        rows.push_back(a.name + "|" + a.bundleID + "|" + a.version + "|" + a.architecture + "|" +
                       (a.isProtected ? "P" : "-") + "|" + a.bundleURL.lexically_relative(root.path()).string());
    const std::vector<std::string> expected = {
        "App 2|com.appleseed.x|--|Universal|-|Applications/Seed.app",
        "App 10|com.apple.Safari|--|Universal|P|Applications/Apple.app",
        "apple pie|org.l|--|Universal|-|Applications/lower.app",
        "Bin Tool|org.b.Bin|77|Universal|-|Applications/Binary.app",
        "Bin Tool|org.b.Bin|77|Universal|-|home/Applications/Link.app",
        "My Tool||--|Universal|-|Applications/My Tool.app",
        "Zeta|org.z.Zeta|2.0|Apple Silicon|-|Applications/Zeta.app",
        "Zeta|org.z.Zeta|--|Universal|-|home/Applications/Zeta.app",
    };
    EXPECT_EQ(rows, expected);
    // Listing does not measure, so each entry starts out as calculating and shows that text in
    // place of a size.
    for (const auto& a : apps) {
        EXPECT_TRUE(a.isSizeCalculating);
        EXPECT_EQ(a.formattedSize(), "计算中...");
        EXPECT_TRUE(a.lastModified);
    }
    // A linked bundle is measured at its target.
    EXPECT_EQ(apps[4].sizePath, fs::canonical(system / "Binary.app"));
}

}  // namespace
