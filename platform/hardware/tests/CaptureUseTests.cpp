#include "Platform/CaptureUse.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TempDir.hpp"
#include "ZelkorTest/FixtureFiles.hpp"

namespace fs = std::filesystem;
using Platform::CaptureUse;

namespace {

struct CameraFixture {
    PlatformTest::TempDir root;
    fs::path proc = root / "proc";
    fs::path dev = root / "dev";

    CameraFixture() {
        fs::create_directories(proc);
        fs::create_directories(dev);
    }
    void addDevice(const std::string& name) { ZelkorTest::writeFile(dev / name, ""); }
    // A process whose descriptors point at the given targets.
    void addProcess(int pid, std::initializer_list<std::string> targets) {
        const fs::path fd = proc / std::to_string(pid) / "fd";
        fs::create_directories(fd);
        int n = 0;
        for (const auto& target : targets) fs::create_symlink(target, fd / std::to_string(n++));
    }
    // A process whose descriptor table cannot be opened as a folder, as another
    // user's is for an unprivileged reader (a file in its place fails the same way
    // for root, so the case holds in CI too).
    void addUnreadableProcess(int pid) { ZelkorTest::writeFile(proc / std::to_string(pid) / "fd", ""); }
    CaptureUse read(pid_t self = 1) const { return Platform::readCameraUse(self, {proc, "/sys", "/etc"}, dev); }
};

}  // namespace

TEST(CameraUse, FollowsWhoHoldsAVideoNode) {
    CameraFixture f;
    f.addDevice("video0");
    f.addProcess(100, {"/dev/null", "socket:[123]"});
    EXPECT_EQ(f.read(), CaptureUse::notInUse);

    f.addProcess(200, {"pipe:[9]", (f.dev / "video0").string()});
    EXPECT_EQ(f.read(), CaptureUse::inUse);
    // Our own use of the camera does not count.
    EXPECT_EQ(f.read(200), CaptureUse::notInUse);
}

TEST(CameraUse, UnreadableTablesMakeItUnobservableNeverFree) {
    CameraFixture f;
    f.addDevice("video0");
    f.addProcess(100, {"/dev/null"});
    f.addUnreadableProcess(300);
    EXPECT_EQ(f.read(), CaptureUse::notObservable);
    // A visible holder still answers for sure.
    f.addProcess(400, {(f.dev / "video0").string()});
    EXPECT_EQ(f.read(), CaptureUse::inUse);
}

TEST(CameraUse, NoVideoNodeMeansNoCamera) {
    CameraFixture f;
    f.addUnreadableProcess(300);
    f.addProcess(100, {(f.dev / "video0").string()});
    EXPECT_EQ(f.read(), CaptureUse::notInUse);
    // Once a node exists, the process holding a path below it counts.
    f.addDevice("video1");
    EXPECT_EQ(f.read(), CaptureUse::inUse);
}

TEST(CaptureSubstream, ParsesStateAndOwner) {
    struct Case {
        std::string text;
        bool running;
        pid_t owner;
    } cases[] = {
        {"closed\n", false, 0},
        {"state: RUNNING\nowner_pid   : 4321\ntrigger_time: 1.2\n", true, 4321},
        {"state: PREPARED\nowner_pid   : 12\n", false, 12},
        {"state: RUNNING\r\nowner_pid\t: 77\r\n", true, 77},
        {"state: RUNNING\nowner_pid   : 12x\n", true, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        const auto status = Platform::parseCaptureSubstreamStatus(c.text);
        EXPECT_EQ(status.running, c.running) << c.text;
        EXPECT_EQ(status.owner, c.owner) << c.text;
    }
}

TEST(MicrophoneUse, RunningCaptureSubstreamOfAnotherProcess) {
    PlatformTest::TempDir root;
    const Platform::SystemRoots roots{root / "proc", "/sys", "/etc"};
    const auto read = [&](pid_t self) { return Platform::readMicrophoneUse(self, roots); };
    // No /proc/asound at all: no card the kernel shows.
    EXPECT_EQ(read(1), CaptureUse::notObservable);

    const fs::path card = root / "proc" / "asound" / "card0";
    ZelkorTest::writeFile(root / "proc" / "asound" / "cards", " 0 [PCH ]: HDA-Intel\n");
    ZelkorTest::writeFile(card / "pcm0p" / "sub0" / "status", "state: RUNNING\nowner_pid   : 50\n");
    ZelkorTest::writeFile(card / "pcm0c" / "sub0" / "status", "closed\n");
    // Playback does not count.
    EXPECT_EQ(read(1), CaptureUse::notInUse);

    ZelkorTest::writeFile(card / "pcm0c" / "sub1" / "status", "state: RUNNING\nowner_pid   : 60\n");
    EXPECT_EQ(read(1), CaptureUse::inUse);
    EXPECT_EQ(read(60), CaptureUse::notInUse);
}

TEST(CaptureUseLive, ReadsThisMachine) {
    // No fixture: the real /proc and /dev. Whatever the answer, the scan finishes and a
    // machine without video nodes has no camera in use.
    const bool hasVideo = [] {
        std::error_code ec;
        for (fs::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().rfind("video", 0) == 0) return true;
        return false;
    }();
    const auto camera = Platform::readCameraUse(::getpid());
    if (!hasVideo) {
        EXPECT_EQ(camera, CaptureUse::notInUse);
    }
    std::error_code ec;
    if (!fs::exists("/proc/asound", ec)) {
        EXPECT_EQ(Platform::readMicrophoneUse(::getpid()), CaptureUse::notObservable);
    }
}
