// Binds sockets and locks files in temporary folders: the subject is these system calls.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <string>

#include "Platform/LocalSocket.hpp"
#include "TempDir.hpp"

namespace {

namespace fs = std::filesystem;
namespace LS = Platform::LocalSocket;
using std::chrono::milliseconds;

// Walks one connection from an empty path to a gone peer. The order matters: each step uses the
// state the one before left, and the closing checks need the client to go first.
TEST(LocalSocket, ListensOnlyForTheUserAndReplacesWhatWasLeftAtThePath) {
    PlatformTest::TempDir dir;
    const fs::path path = dir.path() / "instance.socket";
    EXPECT_EQ(LS::connect(path).outcome, LS::ConnectOutcome::nobodyListens);
    // An ordinary file now sits at the path. Connecting to it must give the same outcome as a
    // missing path, and the listen below has to replace it.
    std::ofstream(path) << "left by an instance that ended";
    EXPECT_EQ(LS::connect(path).outcome, LS::ConnectOutcome::nobodyListens);

    std::string why;
    Platform::UniqueFd listener = LS::listen(path, 4, &why);
    ASSERT_TRUE(listener.valid()) << why;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask 0077 keeps the group and other bits, so a mode such as 0660 would leave 0060 and
    // fail.
    EXPECT_EQ(info.st_mode & 0077, 0u) << "others must not reach the socket";

    EXPECT_FALSE(LS::accept(listener.get()).fd.valid()) << "nothing pending yet";
    auto client = LS::connect(path);
    ASSERT_EQ(client.outcome, LS::ConnectOutcome::connected) << client.error;
    auto server = LS::accept(listener.get());
    ASSERT_TRUE(server.fd.valid());
    EXPECT_TRUE(server.sameUser);

    // A silent peer: the wait ends with nothing; the non-blocking side never blocks.
    std::array<char, 8> buffer{};
    EXPECT_EQ(LS::receive(client.fd.get(), buffer, milliseconds(20)).status, LS::Received::nothingYet);
    EXPECT_EQ(LS::receive(server.fd.get(), buffer, milliseconds(0)).status, LS::Received::nothingYet);

    ASSERT_TRUE(LS::sendAll(client.fd.get(), "activate\n"));
    std::string got;
    // The message has nine bytes and the buffer eight, so at least two receives are needed. A
    // stream may also split it anywhere, hence the loop.
    while (got.size() < 9) {
        const auto receipt = LS::receive(server.fd.get(), buffer, milliseconds(5000));
        ASSERT_NE(receipt.status, LS::Received::failed);
        ASSERT_NE(receipt.status, LS::Received::closed);
        got.append(buffer.data(), receipt.bytes);
    }
    EXPECT_EQ(got, "activate\n");

    client.fd.reset();
    EXPECT_EQ(LS::receive(server.fd.get(), buffer, milliseconds(60000)).status, LS::Received::closed);
    // Without protection against SIGPIPE this write would end the whole test process instead of
    // returning false.
    EXPECT_FALSE(LS::sendAll(server.fd.get(), std::string(1 << 20, 'x'))) << "a gone peer, and no SIGPIPE";
}

TEST(LocalSocket, RemovesOnlyTheSocketItPutThere) {
    PlatformTest::TempDir dir;
    const fs::path path = dir.path() / "instance.socket";
    std::string why;
    Platform::UniqueFd first = LS::listen(path, 4, &why);
    ASSERT_TRUE(first.valid()) << why;
    const auto firstIdentity = LS::identityOf(path);
    ASSERT_TRUE(firstIdentity);

    Platform::UniqueFd second = LS::listen(path, 4, &why);
    ASSERT_TRUE(second.valid()) << why;
    // The second listen put a new socket at the same path, so the first identity no longer matches
    // and nothing may be removed.
    LS::removeIfSame(path, *firstIdentity);
    EXPECT_EQ(LS::connect(path).outcome, LS::ConnectOutcome::connected) << "the newer socket stays";

    LS::removeIfSame(path, *LS::identityOf(path));
    EXPECT_FALSE(fs::exists(path));
}

TEST(LocalSocket, PathsTheKernelCannotAddressAreRefused) {
    EXPECT_FALSE(LS::addressable({}));
    EXPECT_TRUE(LS::addressable("/run/user/1000/zelkor-pro.socket"));
    // A Linux socket address holds 108 bytes with the closing null: the slash and 106 letters make
    // 107 and fit, one letter more leaves no room for the null.
    EXPECT_TRUE(LS::addressable("/" + std::string(106, 'a')));
    EXPECT_FALSE(LS::addressable("/" + std::string(107, 'a')));
    std::string why;
    EXPECT_FALSE(LS::listen("/" + std::string(200, 'a'), 4, &why).valid());
    EXPECT_FALSE(why.empty());
}

TEST(LocalSocket, LockFileExcludesOthersUntilReleasedAndNeverFollowsALink) {
    PlatformTest::TempDir dir;
    const fs::path path = dir.path() / "instance.socket.lock";
    std::string why;
    Platform::UniqueFd lock = LS::lockFile(path, &why);
    ASSERT_TRUE(lock.valid()) << why;

    // flock belongs to the open file: a second open of the same file is another holder.
    Platform::UniqueFd other(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(other.valid());
    EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
    // Closing the descriptor gives up the lock, so the same request that just failed now succeeds.
    lock.reset();
    EXPECT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);

    const fs::path link = dir.path() / "planted.lock";
    // The link's target does not exist. An open that followed the link and created the file would
    // leave "elsewhere" behind, which the last check rules out.
    fs::create_symlink(dir.path() / "elsewhere", link);
    EXPECT_FALSE(LS::lockFile(link, &why).valid());
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));
}

}  // namespace
