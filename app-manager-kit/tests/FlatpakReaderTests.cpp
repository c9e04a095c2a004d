/*
 * Checks how Flatpak applications are found and described, from the installation folders down to
 * one application's name, version, icon and architecture. The tests lay out installations in a
 * temporary folder, read them through AppManager::readInstalledApps or readFlatpakApps, and
 * compare the entries. Others feed the ID check and the small text parsers directly with malformed
 * input. The last test covers the step before reading, where default folders, configuration files
 * and environment variables are merged into one list of installations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "AppFixtures.hpp"
#include "AppManagerKit/AppManager.hpp"
#include "InstalledAppsKit/FlatpakReader.hpp"

namespace {

using namespace AppManagerKit;
using namespace InstalledAppsKit;
using namespace AppTest;


// The runtime line says x86_64 whatever architecture a test asks for, so a test expecting another
// label also shows that the label is not taken from here.
std::string metadataFor(const std::string& id) {
    return "[Application]\nname=" + id + "\nruntime=org.gnome.Platform/x86_64/45\ncommand=run\n";
}

TEST(FlatpakReaderTest, ApplicationsOfBothInstallations) {
    TempDir root;
    const fs::path user = root / "user/flatpak", system = root / "system/flatpak";
    const fs::path foo = makeFlatpak(user, "org.example.Foo", metadataFor("org.example.Foo"));
    // The action group has its own Name, which must not replace the one in [Desktop Entry]. The
    // translated name is there for the language choice below.
    writeFile(foo / "export/share/applications/org.example.Foo.desktop",
              "[Desktop Entry]\n# comment\nName=Foo Editor\nName[de]=Foo-Bearbeiter\nIcon=org.example.Foo\n"
              "[Desktop Action new]\nName=New window\n");
    writeFile(foo / "export/share/icons/hicolor/128x128/apps/org.example.Foo.png", "png");
    // Two releases are given and the version expected is 3.1.4, the one listed first.
    writeFile(foo / "files/share/metainfo/org.example.Foo.metainfo.xml",
              "<component><releases>\n<release version=\"3.1.4\" date=\"2024-01-01\"/>"
              "<release version=\"3.0\"/></releases></component>");
    writeFile(foo / "files/bin/foo", std::string(10000, 'x'));
    // No exported entry: the ID stands in for the name.
    makeFlatpak(system, "com.example.Bar", metadataFor("com.example.Bar"), "aarch64");
    // A runtime that landed under app/ is no application, nor is a name that is no ID.
    makeFlatpak(system, "org.gnome.Platform", "[Runtime]\nname=org.gnome.Platform\n");
    makeFlatpak(system, "bad", metadataFor("bad"));
    // The first line lacks its opening bracket, so the metadata does not parse and the application
    // is left out.
    makeFlatpak(user, "org.example.Garbled", "Application]\nname=x\n");
    // An application folder with nothing installed in it gives no entry either.
    fs::create_directories(user / "app/org.example.Empty");

    // Languages are tried in order: there is no Name[de_DE], so Name[de] supplies
    // "Foo-Bearbeiter". The third installation does not exist and adds nothing.
    const auto apps = AppManager::readInstalledApps(
        {}, {{user, AppSource::flatpakUser}, {system, AppSource::flatpakSystem}, {root / "none", AppSource::flatpakUser}},
        {"de_DE", "de"});
    // Four of the six folders made above are refused. The assertion ends the test on a wrong
    // count, before the entries are indexed.
    ASSERT_EQ(apps.size(), 2u);
    // Entries are ordered by name across installations, so com.example.Bar comes before
    // Foo-Bearbeiter although its installation was passed second.
    const InstalledApp& bar = apps[0];
    EXPECT_EQ(bar.name, "com.example.Bar");
    EXPECT_EQ(bar.source, AppSource::flatpakSystem);
    EXPECT_EQ(bar.installation, system);
    EXPECT_EQ(bar.bundleURL, system / "app/com.example.Bar");
    EXPECT_EQ(bar.version, "--");
    EXPECT_EQ(bar.architecture, "Apple Silicon");
    EXPECT_TRUE(bar.icon.empty());

    const InstalledApp& f = apps[1];
    EXPECT_EQ(f.name, "Foo-Bearbeiter");
    EXPECT_EQ(f.bundleID, "org.example.Foo");
    EXPECT_EQ(f.source, AppSource::flatpakUser);
    EXPECT_EQ(f.version, "3.1.4");
    EXPECT_EQ(f.architecture, "Intel");
    // The icon path runs through the current and active links, unlike sizePath below, which is
    // resolved to the real folder.
    EXPECT_EQ(f.icon,
              (user / "app/org.example.Foo/current/active/export/share/icons/hicolor/128x128/apps/org.example.Foo.png").string());
    EXPECT_EQ(f.sizePath, fs::canonical(foo / "files"));
    EXPECT_FALSE(f.isProtected);
    EXPECT_TRUE(f.lastModified);

    // With no French name in the entry, the plain Name is used.
    const auto plain = AppManager::readInstalledApps({}, {{user, AppSource::flatpakUser}}, {"fr"});
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].name, "Foo Editor");
}

// The architecture is the one the installation's "current" link names: the two this
// interface has words for, and any other as written, never a build for all machines.
TEST(FlatpakReaderTest, TheArchitectureIsTheOneTheInstallationNames) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x86_64", "Intel"}, {"i386", "Intel"}, {"aarch64", "Apple Silicon"}, {"arm", "arm"}, {"riscv64", "riscv64"}};
    for (const auto& [arch, shown] : cases) {
        // A new folder for each case keeps the "current" link of the previous architecture out of
        // the next reading.
        TempDir root;
        const fs::path user = root / "user/flatpak";
        makeFlatpak(user, "org.example.Foo", metadataFor("org.example.Foo"), arch);
        const auto apps = AppManager::readInstalledApps({}, {{user, AppSource::flatpakUser}}, {"en"});
        ASSERT_EQ(apps.size(), 1u) << arch;
        EXPECT_EQ(apps[0].architecture, shown) << arch;
    }
}

TEST(FlatpakReaderTest, HostileInputStaysHarmless) {
    // The valid IDs have at least three parts separated by dots. An empty part, a part starting
    // with a digit, a space or a slash makes an ID invalid; hyphens and underscores are accepted
    // as placed here.
    const std::vector<std::pair<std::string, bool>> ids = {
        {"org.example.App", true}, {"org.example", false}, {"org..App", false}, {"org.example.../x", false},
        {"org.example.A pp", false}, {"org.1example.App", false}, {"io.github.some-one.Tool_2", true}, {"", false}};
    for (const auto& [id, valid] : ids) EXPECT_EQ(isValidFlatpakID(id), valid) << id;

    // A line outside a group or an unclosed group header refuses the whole text instead of being
    // skipped.
    EXPECT_FALSE(parseKeyFile("no group line\n"));
    EXPECT_FALSE(parseKeyFile("[Group\nkey=value\n"));
    // Covers Windows line ends, spaces around the equals sign and a last line without a line end.
    // The key k appears in both groups to show that values are kept per group.
    const auto file = parseKeyFile("[A]\r\nk = v\r\n\n[B]\nk=w");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->at("A").at("k"), "v");
    EXPECT_EQ(file->at("B").at("k"), "w");

    // Single quotes work as well as double ones. No release, or a value whose quote is never
    // closed, gives no version.
    EXPECT_EQ(appStreamVersion("<releases><release version='1.2'/></releases>"), "1.2");
    EXPECT_EQ(appStreamVersion("<releases></releases>"), std::nullopt);
    EXPECT_EQ(appStreamVersion("<release version=\"unterminated"), std::nullopt);
}

// Installations Flatpak's configuration adds are read as Flatpak reads them: only
// [Installation "NAME"] groups with an absolute Path, a file that does not parse adds
// nothing, and a folder declared again stays one installation.
TEST(FlatpakReaderTest, InstallationsTheConfigurationAdds) {
    TempDir root;
    const fs::path config = root / "etc-flatpak", extra = root / "extra";
    // Of these groups just "extra" adds an installation, with the trailing slash of its path
    // dropped. "again" names the default system folder, which is already in the list, and a Remote
    // group is ignored even with an absolute path.
    writeFile(config / "installations.d/extra.conf",
              "# added by the administrator\n[Installation \"extra\"]\nPath=" + extra.string() +
                  "/\nDisplayName=Extra Installation\nStorageType=harddisk\nPriority=10\n\n"
                  "[Installation \"no-path\"]\nDisplayName=Nothing\n"
                  "[Installation \"relative\"]\nPath=var/flatpak\n"
                  "[Installation \"again\"]\nPath=/var/lib/flatpak/\n"
                  "[Remote \"flathub\"]\nPath=" +
                  (root / "remote").string() + "\n");
    writeFile(config / "installations.d/broken.conf",
              "[Installation \"broken\"\nPath=" + (root / "broken").string());
    // The content is valid, but a file without the .conf suffix is not read.
    writeFile(config / "installations.d/notes.txt",
              "[Installation \"txt\"]\nPath=" + (root / "txt").string() + "\n");
    // A folder whose name ends in .conf must not be taken for a configuration file or stop the
    // reading.
    fs::create_directories(config / "installations.d/folder.conf");
    fs::create_directories(extra);
    // The link gives the same folder a second path, so comparing paths as text would list it
    // twice; the expected list keeps it once, under the name "extra".
    fs::create_directory_symlink(extra, root / "extra-link");
    writeFile(config / "installations.d/linked.conf",
              "[Installation \"linked\"]\nPath=" + (root / "extra-link").string());
    makeFlatpak(extra, "org.example.Flat", metadataFor("org.example.Flat"));

    // The user's installation comes first, then the system's, then the configured ones. The user
    // folder is listed although this test never creates it.
    const auto installations = defaultFlatpakInstallations(root / "data", config);
    std::vector<std::tuple<fs::path, AppSource, std::string>> seen;
    for (const auto& i : installations) seen.emplace_back(i.root, i.source, i.name);
    EXPECT_EQ(seen, (std::vector<std::tuple<fs::path, AppSource, std::string>>{
                        {root / "data/flatpak", AppSource::flatpakUser, ""},
                        {"/var/lib/flatpak", AppSource::flatpakSystem, ""},
                        {extra, AppSource::flatpakSystem, "extra"}}));
    // Without a configuration folder the two defaults remain.
    EXPECT_EQ(defaultFlatpakInstallations(root / "data", root / "none").size(), 2u);

    // Flatpak's own variables move the user's and the system's installation.
    ::setenv("FLATPAK_USER_DIR", (root / "user-dir/").c_str(), 1);
    ::setenv("FLATPAK_SYSTEM_DIR", extra.c_str(), 1);
    // The system installation is now the extra folder, so the configured "extra" becomes the
    // duplicate and drops out. /var/lib/flatpak is no longer a default, so the group "again" now
    // adds it under its own name. The variables are unset right after this call because they
    // belong to the process and would reach later tests.
    const auto moved = defaultFlatpakInstallations(root / "data", config);
    ::unsetenv("FLATPAK_USER_DIR");
    ::unsetenv("FLATPAK_SYSTEM_DIR");
    std::vector<std::pair<fs::path, std::string>> movedSeen;
    for (const auto& i : moved) movedSeen.emplace_back(i.root, i.name);
    EXPECT_EQ(movedSeen, (std::vector<std::pair<fs::path, std::string>>{
                             {root / "user-dir", ""}, {extra, ""}, {"/var/lib/flatpak", "again"}}));

    // Reads the list made before the variables were set. It includes /var/lib/flatpak, a real
    // folder on some machines, so the test searches for its own application instead of relying on
    // a count or position.
    const auto apps = readFlatpakApps(installations, {});
    const auto flat = std::find_if(apps.begin(), apps.end(),
                                   [](const auto& a) { return a.bundleID == "org.example.Flat"; });
    // Must hold before the iterator is dereferenced below.
    ASSERT_NE(flat, apps.end());
    EXPECT_EQ(flat->installation, extra);
    EXPECT_EQ(flat->installationName, "extra");
    EXPECT_EQ(flat->source, AppSource::flatpakSystem);
}

}  // namespace
