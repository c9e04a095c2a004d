/*
 * Checks how base folders, application folders, the home folder and the user's own folders are
 * resolved from environment variables and from user-dirs.dirs. The fixture points HOME at a
 * temporary folder and unsets the XDG variables before each test, so a test sets just the variable
 * it is about and the rest fall back below that folder. Resolvers are called again after each
 * change and must see the new value. The parser tests need no fixture, because they pass text and
 * home folder directly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "Platform/Xdg.hpp"
#include "TempDir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace Platform;

/// Saves the variables the tests touch and puts them back afterwards, so the
/// tests also behave when the whole executable runs in one process.
class PlatformXdg : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kNames) {
            // getenv returns a pointer into the environment, which a later setenv may invalidate,
            // so the value is copied into a string before anything is changed. An unset variable
            // is kept as nullopt, apart from one set to an empty text.
            const char* value = std::getenv(name);
            m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        ::setenv("HOME", m_home.path().c_str(), 1);
        // HOME was just pointed at the temporary folder and has to stay set; clearing it here
        // would send the lookups to the password database.
        for (const char* name : kNames)
            if (std::string(name) != "HOME") ::unsetenv(name);
    }
    void TearDown() override {
        // A variable that was unset before the test is removed again instead of being set to an
        // empty text.
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // Returns the permission bits together with setuid, setgid and sticky, without the file type.
    // The zeroed struct makes the result 0 when stat fails, and the check is EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    static mode_t modeOf(const fs::path& p) {
        struct stat info{};
        EXPECT_EQ(::stat(p.c_str(), &info), 0) << p;
        return info.st_mode & 07777;
    }

    // A test that changes another variable must add it here, or its value leaks into later tests.
    static constexpr const char* kNames[] = {"HOME",           "XDG_DATA_HOME",  "XDG_CONFIG_HOME",
                                             "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};
    PlatformTest::TempDir m_home;
    std::map<std::string, std::optional<std::string>> m_saved;
};

// One base folder: the variable that overrides it, the function that resolves it, and the fallback
// relative to the home folder.
struct BaseCase {
    const char* variable;
    fs::path (*resolve)();
    const char* belowHome;
};

const BaseCase kBases[] = {
    {"XDG_DATA_HOME", &Xdg::dataHome, ".local/share"},
    {"XDG_CONFIG_HOME", &Xdg::configHome, ".config"},
    {"XDG_CACHE_HOME", &Xdg::cacheHome, ".cache"},
    {"XDG_STATE_HOME", &Xdg::stateHome, ".local/state"},
};

TEST_F(PlatformXdg, BaseFoldersHonourOnlyAbsoluteValues) {
    for (const auto& base : kBases) {
        SCOPED_TRACE(base.variable);
        const fs::path fallback = m_home.path() / base.belowHome;

        ::unsetenv(base.variable);
        EXPECT_EQ(base.resolve(), fallback);

        ::setenv(base.variable, "/srv/custom place", 1);
        EXPECT_EQ(base.resolve(), fs::path("/srv/custom place"));

        // The tilde is expanded by a shell, not by setenv, so "~/x" arrives as a relative path. A
        // variable that is set but empty counts like an unset one.
        for (const char* ignored : {"relative/dir", "./here", "~/x", ""}) {
            ::setenv(base.variable, ignored, 1);
            EXPECT_EQ(base.resolve(), fallback) << "value '" << ignored << "'";
        }
        ::unsetenv(base.variable);
    }
}

// Unlike the other bases this one has no fallback below the home folder: an unset or relative
// value gives an empty path.
TEST_F(PlatformXdg, RuntimeDirIsEmptyUnlessAbsolute) {
    EXPECT_TRUE(Xdg::runtimeDir().empty());
    ::setenv("XDG_RUNTIME_DIR", "run/user", 1);
    EXPECT_TRUE(Xdg::runtimeDir().empty());
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(Xdg::runtimeDir(), fs::path("/run/user/1000"));
}

TEST_F(PlatformXdg, AppFoldersSitBelowTheirBase) {
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(Xdg::appConfigDir(), fs::path("/cfg/ZelkorPro"));
    // Only the config variable is set, so the data and cache folders still follow HOME.
    EXPECT_EQ(Xdg::appDataDir(), m_home.path() / ".local/share/ZelkorPro");
    EXPECT_EQ(Xdg::appCacheDir(), m_home.path() / ".cache/ZelkorPro");
}

TEST_F(PlatformXdg, HomeFallsBackToPasswordDatabaseWhenNotAbsolute) {
    EXPECT_EQ(Xdg::homeDir(), m_home.path());
    for (const char* bad : {"relative/home", ""}) {
        ::setenv("HOME", bad, 1);
        fs::path home = Xdg::homeDir();
        EXPECT_TRUE(home.is_absolute()) << home;
        EXPECT_NE(home, fs::path(bad));
    }
    ::unsetenv("HOME");
    EXPECT_TRUE(Xdg::homeDir().is_absolute());
    // The fallback reaches the derived folders too, since XDG_CONFIG_HOME is unset here.
    EXPECT_TRUE(Xdg::configHome().is_absolute());
}

TEST_F(PlatformXdg, EnsurePrivateDirCreatesOnlyTheLastComponentPrivate) {
    // The expected parent mode depends on the mask: 0777 without the bits of 022 is 0755. The old
    // mask is put back at the end because it belongs to the whole process.
    const mode_t oldMask = ::umask(022);
    const fs::path dir = m_home / "a/b/ZelkorPro";
    EXPECT_TRUE(Xdg::ensurePrivateDir(dir));
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(modeOf(m_home / "a/b"), 0755u);  // parents keep the ordinary mode

    // An existing folder is accepted as it is.
    fs::create_directory(m_home / "shared");
    fs::permissions(m_home / "shared", fs::perms(0750));
    EXPECT_TRUE(Xdg::ensurePrivateDir(m_home / "shared"));
    EXPECT_EQ(modeOf(m_home / "shared"), 0750u);
    // With a trailing slash the path's last component is empty, yet the existing folder must still
    // be recognised.
    EXPECT_TRUE(Xdg::ensurePrivateDir(dir.string() + "/"));
    ::umask(oldMask);
}

TEST_F(PlatformXdg, EnsurePrivateDirFailsWhereNoFolderCanBe) {
    std::ofstream(m_home / "file") << "x";
    EXPECT_FALSE(Xdg::ensurePrivateDir(m_home / "file"));
    // A regular file stands where the parent folder would have to be, so nothing can be created
    // below it.
    EXPECT_FALSE(Xdg::ensurePrivateDir(m_home / "file/child"));
    EXPECT_FALSE(Xdg::ensurePrivateDir(fs::path()));
}

// The user's folders as xdg-user-dirs writes them, and what a hand-edited or hostile
// file may hold instead.
TEST(PlatformXdgUserDirs, ParsesTheFileAsTheShellWouldReadIt) {
    const fs::path home = "/home/u";
    struct Case {
        const char* text;
        std::optional<fs::path> download;
    };
    // Later assignments win, so "a" followed by "b" gives /home/u/b. $HOME must end at a slash,
    // which is why $HOMEX is refused, and the variable name must match as a whole.
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/桌面\"\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n", fs::path("/home/u/下载")},
        {"# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"/data/dl\"\n", fs::path("/data/dl")},
        {"XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\"\"\r\n", fs::path("/home/u/My \"Files\"")},
        {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", fs::path("/home/u/b")},
        {"  XDG_DOWNLOAD_DIR=$HOME/plain/\n", fs::path("/home/u/plain")},
        // The home folder itself: the folder is turned off.
        {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"relative/dl\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOMEX/dl\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOME/unclosed\n", std::nullopt},
        {"XDG_DOWNLOAD_DIRX=\"$HOME/dl\"\nMY_XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Xdg::parseUserDir(c.text, "DOWNLOAD", home), c.download) << c.text;
    // Bytes that are no UTF-8 stay as they are: a path is bytes.
    const std::string raw = std::string("XDG_DOWNLOAD_DIR=\"$HOME/\xff\xfe\"\n");
    EXPECT_EQ(Xdg::parseUserDir(raw, "DOWNLOAD", home), fs::path("/home/u/\xff\xfe"));
}

TEST_F(PlatformXdg, UserDirReadsTheConfigFolder) {
    const fs::path config = m_home / "cfg";
    fs::create_directories(config);
    // A missing file gives nullopt, and so does a file without the wanted entry, as DESKTOP shows
    // below; no default folder is made up.
    EXPECT_EQ(Xdg::userDir("DOWNLOAD", m_home.path(), config), std::nullopt);
    std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n";
    EXPECT_EQ(Xdg::userDir("DOWNLOAD", m_home.path(), config), m_home.path() / "下载");
    EXPECT_EQ(Xdg::userDir("DESKTOP", m_home.path(), config), std::nullopt);
}

}  // namespace
