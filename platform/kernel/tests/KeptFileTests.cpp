#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/AtomicFile.hpp"
#include "Platform/KeptFile.hpp"
#include "TempDir.hpp"

namespace {

void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::string text(Platform::KeptFile& file) {
    auto read = file.read();
    return read ? std::string(*read) : "<absent>";
}

}  // namespace

// A fixture file is opened for every read: whether rewritten in place, replaced by
// another file or taken away, each read tells what is there now.
TEST(KeptFileTest, FixtureFilesAreReadAfreshEveryTime) {
    PlatformTest::TempDir dir;
    const auto path = dir / "mm_stat";
    write(path, "1 2 3\n");
    Platform::KeptFile file(path.string());
    EXPECT_EQ(text(file), "1 2 3\n");
    EXPECT_FALSE(file.isKept());

    write(path, "4 5 6\n");
    EXPECT_EQ(text(file), "4 5 6\n");
    write(dir / "next", "7\n");
    std::filesystem::rename(dir / "next", path);
    EXPECT_EQ(text(file), "7\n") << "a replaced file is the new one, never the unlinked old one";
    EXPECT_EQ(file.readUnsigned(), 7u);

    const std::string longText(3 * 4096 + 17, 'x');  // beyond the first buffer
    write(path, longText);
    EXPECT_EQ(text(file), longText);
    write(path, "short\n");
    EXPECT_EQ(text(file), "short\n") << "a shorter text after a longer one leaves nothing of it behind";

    std::filesystem::remove(path);
    EXPECT_EQ(text(file), "<absent>");
    EXPECT_FALSE(Platform::KeptFile().read()) << "no path, no text";
}

TEST(KeptFileTest, NumbersAcceptOnlyOneNumberWithBlanksAround) {
    PlatformTest::TempDir dir;
    const auto path = dir / "value";
    Platform::KeptFile file(path.string());
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"42\n", 42}, {"  -7 \n", -7}, {"", std::nullopt}, {"\n", std::nullopt}, {"12 kB\n", std::nullopt},
        {"3x", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& [content, expected] : cases) {
        write(path, content);
        EXPECT_EQ(file.readSigned(), expected) << '"' << content << '"';
    }
    write(path, "-1\n");
    EXPECT_FALSE(file.readUnsigned());
}

// On procfs the descriptor stays open and every read is generated afresh: rchar of
// /proc/self/io grows with each read of the file itself.
TEST(KeptFileTest, ProcfsFilesStayOpenAndAreGeneratedAgain) {
    Platform::KeptFile io("/proc/self/io");
    auto rchar = [&]() -> std::optional<std::uint64_t> {
        auto content = io.read();
        if (!content) return std::nullopt;
        const auto at = content->find("rchar: ");
        if (at == std::string_view::npos) return std::nullopt;
        return std::stoull(std::string(content->substr(at + 7, content->find('\n', at) - at - 7)));
    };
    const auto first = rchar();
    if (!first) GTEST_SKIP() << "/proc/self/io is not readable here";
    EXPECT_TRUE(io.isKept());
    const auto second = rchar();
    ASSERT_TRUE(second);
    EXPECT_GT(*second, *first);
    EXPECT_TRUE(io.isKept());

    Platform::KeptFile stat("/proc/stat");
    auto whole = stat.read();
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->starts_with("cpu "));
    EXPECT_NE(whole->find("\nbtime "), std::string_view::npos) << "the whole file, past the first buffer if need be";
}

namespace {

// What stays the same between two reads of a file whose figures move: every line's
// label ("MemFree:", "cpu3", "some"), or for a line of bare numbers (zram's mm_stat)
// how many there are.
std::vector<std::string> lineShapes(std::string_view text) {
    std::vector<std::string> shapes;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const auto line = text.substr(0, newline);
        const auto start = line.find_first_not_of(" \t");
        if (start != std::string_view::npos && std::isalpha(static_cast<unsigned char>(line[start]))) {
            shapes.emplace_back(line.substr(start, line.find_first_of(" \t", start) - start));
        } else {
            std::size_t fields = 0;
            for (std::size_t at = start; at != std::string_view::npos; at = line.find_first_not_of(" \t", at)) {
                ++fields;
                at = line.find_first_of(" \t", at);
            }
            shapes.push_back("#" + std::to_string(fields));
        }
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
    return shapes;
}

std::optional<std::uint64_t> ioCounter(std::string_view io, std::string_view name) {
    const auto at = io.find(name);
    if (at == std::string_view::npos) return std::nullopt;
    return std::stoull(std::string(io.substr(at + name.size(), io.find('\n', at) - at - name.size())));
}

}  // namespace

// A file the kernel makes as one record is taken in one read when the buffer holds it
// and in buffer-sized reads when it does not: both end where reading until a read
// returns nothing ends, with every line, whether the descriptor was just opened or is
// read again.
TEST(KeptFileTest, OneRecordFilesEndWhereReadingToNothingEnds) {
    const char* files[] = {"/proc/stat", "/proc/meminfo", "/proc/pressure/memory", "/proc/self/status",
                           "/sys/block/zram0/mm_stat"};
    int read = 0;
    for (const char* path : files) {
        const auto whole = Platform::readFile(path);
        if (!whole) continue;  // no PSI, no zram here
        ++read;
        for (std::size_t firstBuffer : {Platform::KeptFile::defaultFirstBuffer, std::size_t{7}}) {
            Platform::KeptFile file(path, Platform::KeptFile::Records::one, firstBuffer);
            for (int round = 0; round < 2; ++round) {
                const auto text = file.read();
                ASSERT_TRUE(text) << path;
                EXPECT_TRUE(file.isKept()) << path;
                EXPECT_EQ(lineShapes(*text), lineShapes(*whole))
                    << path << " with a first buffer of " << firstBuffer << ", read " << round;
            }
        }
    }
    if (read == 0) GTEST_SKIP() << "no procfs here";
}

// The read that would return nothing is left out for one-record files only: the
// thread's own read count (syscr, counted by the kernel for read and pread alike)
// grows by one per kept read of /proc/thread-self/io, and by two when the file is read
// to its end.
TEST(KeptFileTest, OneRecordFilesAreReadWithOneCall) {
    using Records = Platform::KeptFile::Records;
    for (const auto& [records, calls] : {std::pair{Records::many, 2u}, std::pair{Records::one, 1u}}) {
        Platform::KeptFile io("/proc/thread-self/io", records);
        auto first = io.read();
        if (!first || !ioCounter(*first, "syscr: ")) GTEST_SKIP() << "/proc/thread-self/io is not readable here";
        const auto before = *ioCounter(*first, "syscr: ");
        const auto text = io.read();
        ASSERT_TRUE(text);
        ASSERT_TRUE(io.isKept());
        EXPECT_EQ(ioCounter(*text, "syscr: "), before + calls) << (records == Records::one ? "one" : "many");
    }
}

namespace {

// Runs ip(8) with `arguments`; true when it succeeded.
bool ip(std::vector<std::string> arguments) {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        if (::access(path, X_OK) != 0) continue;
        std::vector<char*> argv{const_cast<char*>(path)};
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        if (::posix_spawn(&child, path, nullptr, nullptr, argv.data(), environ) != 0) return false;
        int status = 0;
        return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return false;
}

constexpr int refused = 77;

// The child half: in a network and mount namespace of its own, with a sysfs of that
// namespace mounted on `mountPoint`. Exits 0 when every check held, `refused` when the
// kernel or the tools refused the set-up, else the number of the check that failed.
[[noreturn]] void sysfsChild(const std::string& mountPoint) {
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) ::_exit(refused);
    // Nothing mounted here may reach the machine's own mount table.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(refused);
    if (::mount("sysfs", mountPoint.c_str(), "sysfs", 0, nullptr) != 0) ::_exit(refused);
    if (!ip({"link", "add", "zpk0", "type", "veth", "peer", "name", "zpk1"})) ::_exit(refused);
    Platform::KeptFile mtu(mountPoint + "/class/net/zpk0/mtu");
    if (mtu.readUnsigned() != 1500u) ::_exit(1);
    if (!mtu.isKept()) ::_exit(2);
    if (!ip({"link", "set", "zpk0", "mtu", "1400"})) ::_exit(refused);
    if (mtu.readUnsigned() != 1400u) ::_exit(3);  // the same descriptor, generated again
    if (!ip({"link", "del", "zpk0"})) ::_exit(refused);
    if (mtu.read()) ::_exit(4);  // gone: no text at all, least of all the last one
    if (mtu.isKept()) ::_exit(5);
    if (!ip({"link", "add", "zpk0", "type", "veth", "peer", "name", "zpk1"})) ::_exit(refused);
    if (!ip({"link", "set", "zpk0", "mtu", "1280"})) ::_exit(refused);
    if (mtu.readUnsigned() != 1280u) ::_exit(6);  // a new device under the same path is read
    ::_exit(0);
}

}  // namespace

// On sysfs the descriptor of a device's file stays open and is read again in place;
// once the device goes the file reads as absent, and a device that comes back under
// the same name is read through a fresh descriptor. A veth pair in a network
// namespace of the test's own stands in for a device that comes and goes.
TEST(KeptFileTest, SysfsFileOfADeviceThatGoesAndComesBack) {
    PlatformTest::TempDir mountPoint;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) sysfsChild(mountPoint.path().string());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == refused)
        GTEST_SKIP() << "no network and mount namespace, sysfs mount or veth link here (needs root and ip(8))";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "check " << WEXITSTATUS(status) << " of the child failed";
}
