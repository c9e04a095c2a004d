// The disk benchmark as an ordinary user runs it: a child process drops to a uid with
// no rights on "/", reads the volumes on offer from the machine's real mount table and
// runs the benchmark on each. Real loop-mounted ext4 volumes stand beside the root file
// system: one whose root belongs to root, one whose root belongs to the user, and one
// whose root belongs to root with a folder of the user's at its top.
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "DiskBenchmarkKit/DiskBenchmark.hpp"
#include "DiskTestSupport.hpp"
#include "Platform/Mounts.hpp"

using namespace DiskBenchmarkKit;

namespace {

constexpr uid_t ordinaryUser = 4000;

/// An ext4 image mounted through a loop device for the test's span.
class LoopVolume {
public:
    LoopVolume(const std::string& scratch, const std::string& name) {
        m_image = scratch + "/" + name + ".img";
        m_point = scratch + "/" + name;
        std::filesystem::create_directory(m_point);
        const std::string command = "truncate -s 160M '" + m_image + "' && mkfs.ext4 -q -F '" + m_image +
                                    "' && mount -o loop '" + m_image + "' '" + m_point + "'";
        m_mounted = std::system(command.c_str()) == 0;
    }
    ~LoopVolume() {
        // A detached unmount frees the loop device once the last file is closed.
        if (m_mounted) ::umount2(m_point.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const std::string& point() const { return m_point; }

private:
    std::string m_image;
    std::string m_point;
    bool m_mounted = false;
};

/// In a child running as `ordinaryUser` with `home`: the volumes on offer, one line
/// each ("mount point<TAB>test folder<TAB>outcome"), where the outcome of a run on
/// the volumes among `runOn` is "completed" or the failure, and "-" elsewhere.
std::string offeredAsOrdinaryUser(const std::string& home, const std::vector<std::string>& runOn) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(ordinaryUser, ordinaryUser, ordinaryUser) != 0 ||
            ::setresuid(ordinaryUser, ordinaryUser, ordinaryUser) != 0)
            ::_exit(2);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CACHE_HOME");
        std::ostringstream out;
        for (const auto& volume : Platform::readBenchmarkVolumes()) {
            std::string outcome = "-";
            if (std::find(runOn.begin(), runOn.end(), volume.mountPoint) != runOn.end()) {
                DiskBenchmark benchmark;
                benchmark.setTargetDirectory(volume.testFolder);
                benchmark.setSequentialSize(4 << 20);
                benchmark.setRandomOperations(200);
                benchmark.run();
                const auto state = benchmark.state();
                if (state.as<DiskBenchmarkState::Completed>()) outcome = "completed";
                else if (const auto* failed = state.as<DiskBenchmarkState::Failed>())
                    outcome = failed->message.english();
                else outcome = "no result";
            }
            out << volume.mountPoint << '\t' << volume.testFolder << '\t' << outcome << '\n';
        }
        const std::string text = out.str();
        const bool written = ::write(pipeEnds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child ended with status " + std::to_string(status);
    return text;
}

}  // namespace

TEST(DiskBenchmarkAsOrdinaryUser, OnlyWritableVolumesAreOfferedAndARunCompletesOnEach) {
    if (::geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
    Testing::ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    ::chmod(scratch.path().c_str(), 0755);
    const std::string home = scratch.path() + "/home";
    std::filesystem::create_directories(home + "/.cache");
    ASSERT_EQ(::chown(home.c_str(), ordinaryUser, ordinaryUser), 0);
    ASSERT_EQ(::chown((home + "/.cache").c_str(), ordinaryUser, ordinaryUser), 0);

    LoopVolume locked(scratch.path(), "locked");
    LoopVolume own(scratch.path(), "own");
    LoopVolume shared(scratch.path(), "shared");
    if (!locked.mounted() || !own.mounted() || !shared.mounted())
        GTEST_SKIP() << "cannot mount a loop-device ext4 image here";
    ASSERT_EQ(::chown(own.point().c_str(), ordinaryUser, ordinaryUser), 0);
    // On the shared volume, before the user's folder by name: a link of the user's to a
    // writable place elsewhere, a folder of the user's it cannot write, and a folder
    // everyone may write that is not the user's. None of them is offered.
    const std::string userFolder = shared.point() + "/u4000";
    for (const char* name : {"a-readonly", "b-everyone", "u4000"})
        std::filesystem::create_directory(shared.point() + "/" + name);
    ASSERT_EQ(::symlink(scratch.path().c_str(), (shared.point() + "/0-link").c_str()), 0);
    ASSERT_EQ(::lchown((shared.point() + "/0-link").c_str(), ordinaryUser, ordinaryUser), 0);
    ASSERT_EQ(::chown((shared.point() + "/a-readonly").c_str(), ordinaryUser, ordinaryUser), 0);
    ASSERT_EQ(::chmod((shared.point() + "/a-readonly").c_str(), 0500), 0);
    ASSERT_EQ(::chmod((shared.point() + "/b-everyone").c_str(), 01777), 0);
    ASSERT_EQ(::chown(userFolder.c_str(), ordinaryUser, ordinaryUser), 0);
    struct stat rootInfo {};
    ASSERT_EQ(::stat("/", &rootInfo), 0);
    ASSERT_EQ(rootInfo.st_uid, 0u);
    ASSERT_EQ(rootInfo.st_mode & S_IWOTH, 0u) << "the test needs a root the user cannot write";

    const std::string report = offeredAsOrdinaryUser(home, {"/", own.point(), shared.point()});
    std::map<std::string, std::pair<std::string, std::string>> offered;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const auto first = line.find('\t');
        const auto second = line.find('\t', first + 1);
        ASSERT_NE(second, std::string::npos) << report;
        offered[line.substr(0, first)] = {line.substr(first + 1, second - first - 1), line.substr(second + 1)};
    }
    // The root file system holds the user's home: the files go to its cache folder,
    // never to "/" itself. The user's own volume takes them at its root.
    ASSERT_TRUE(offered.count("/")) << report;
    EXPECT_EQ(offered["/"].first, home + "/.cache");
    EXPECT_EQ(offered["/"].second, "completed");
    ASSERT_TRUE(offered.count(own.point())) << report;
    EXPECT_EQ(offered[own.point()].first, own.point());
    EXPECT_EQ(offered[own.point()].second, "completed");
    EXPECT_FALSE(offered.count(locked.point())) << report;
    // The volume the user cannot write at its root offers the user's folder on it.
    ASSERT_TRUE(offered.count(shared.point())) << report;
    EXPECT_EQ(offered[shared.point()].first, userFolder);
    EXPECT_EQ(offered[shared.point()].second, "completed");
    EXPECT_TRUE(std::filesystem::is_empty(userFolder));
    // Whatever else this machine has mounted, nothing on offer is a folder the user cannot write.
    for (const auto& [point, where] : offered) {
        struct stat info {};
        ASSERT_EQ(::stat(where.first.c_str(), &info), 0) << where.first;
        EXPECT_TRUE(info.st_uid == ordinaryUser || (info.st_mode & S_IWOTH)) << point << " -> " << where.first;
    }
    // The runs left nothing in the folders they wrote to.
    EXPECT_TRUE(std::filesystem::is_empty(home + "/.cache"));
}

// "System Default" for a user whose /tmp cannot be written (mounted read-only in a
// namespace of the child's own): the run goes to the first volume on offer that takes
// the files, and the result names it and the folder it replaced. A chosen folder that
// cannot be written is not replaced.
TEST(DiskBenchmarkAsOrdinaryUser, SystemDefaultFallsBackToTheFirstWritableVolumeOnOffer) {
    if (::geteuid() != 0) GTEST_SKIP() << "a private mount namespace and another user need root";
    Testing::ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    ::chmod(scratch.path().c_str(), 0755);
    const std::string home = scratch.path() + "/home";
    std::filesystem::create_directories(home + "/.cache");
    ASSERT_EQ(::chown(home.c_str(), ordinaryUser, ordinaryUser), 0);
    ASSERT_EQ(::chown((home + "/.cache").c_str(), ordinaryUser, ordinaryUser), 0);

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("/tmp", "/tmp", nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, "/tmp", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            ::_exit(4);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(ordinaryUser, ordinaryUser, ordinaryUser) != 0 ||
            ::setresuid(ordinaryUser, ordinaryUser, ordinaryUser) != 0)
            ::_exit(2);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CACHE_HOME");
        ::unsetenv("TMPDIR");
        std::vector<std::string> offered;
        for (const auto& volume : Platform::readBenchmarkVolumes()) offered.push_back(volume.testFolder);
        auto outcome = [&](std::optional<std::string> target) {
            DiskBenchmark benchmark;
            benchmark.setTargetDirectory(std::move(target));
            benchmark.setFallbackFolders(offered);
            benchmark.setSequentialSize(4 << 20);
            benchmark.setRandomOperations(200);
            benchmark.run();
            const auto state = benchmark.state();
            if (const auto* done = state.as<DiskBenchmarkState::Completed>())
                return "completed\t" + done->result.testFolder + "\t" + done->result.fallbackFrom;
            if (const auto* failed = state.as<DiskBenchmarkState::Failed>())
                return "failed\t" + failed->message.english();
            return std::string("no result");
        };
        const std::string text = (offered.empty() ? std::string("none") : offered.front()) + "\n" +
                                 DiskBenchmark::defaultFolder() + "\n" + outcome(std::nullopt) + "\n" +
                                 outcome(std::string("/tmp")) + "\n";
        const bool written =
            ::write(pipeEnds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "no private mount namespace here";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::istringstream lines(text);
    std::string firstOffered, defaultFolder, systemDefault, chosen;
    std::getline(lines, firstOffered);
    std::getline(lines, defaultFolder);
    std::getline(lines, systemDefault);
    std::getline(lines, chosen);
    if (defaultFolder != "/tmp")
        GTEST_SKIP() << "the default place here is " << defaultFolder << ", not /tmp";
    // The user's home is the first volume on offer.
    EXPECT_EQ(firstOffered, home + "/.cache");
    EXPECT_EQ(systemDefault, "completed\t" + home + "/.cache\t/tmp");
    EXPECT_TRUE(chosen.starts_with("failed\t")) << chosen;
    EXPECT_NE(chosen.find("/tmp"), std::string::npos) << chosen;
    EXPECT_TRUE(std::filesystem::is_empty(home + "/.cache"));
}
