// Whether a file is open for writing, asked of the kernel through a read lease on it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "Platform/ReadLease.hpp"
#include "TempDir.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace {

namespace fs = std::filesystem;
using Platform::OpenForWriting;

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A process of its own that does `hold` with the file, tells it is done, and waits to
// be let go.
class Holder {
public:
    template <typename Hold>
    Holder(const fs::path& path, Hold hold) {
        if (::pipe(m_ready) != 0 || ::pipe(m_release) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const char ok = hold(path.c_str()) ? '1' : '0';
            (void)!::write(m_ready[1], &ok, 1);
            char c;
            (void)!::read(m_release[0], &c, 1);
            ::_exit(0);
        }
        char c = 0;
        m_holding = m_pid > 0 && ::read(m_ready[0], &c, 1) == 1 && c == '1';
    }
    ~Holder() {
        if (m_pid > 0) {
            (void)!::write(m_release[1], "x", 1);
            ::waitpid(m_pid, nullptr, 0);
        }
        for (int fd : {m_ready[0], m_ready[1], m_release[0], m_release[1]})
            if (fd >= 0) ::close(fd);
    }
    bool holding() const { return m_holding; }

private:
    int m_ready[2] = {-1, -1}, m_release[2] = {-1, -1};
    pid_t m_pid = -1;
    bool m_holding = false;
};

// Every way another process can hold a file for writing is refused; reading is not.
// A writable shared mapping whose descriptor is closed has no descriptor a walk of the
// processes' tables could find.
TEST(ReadLease, IsRefusedWhileAnotherProcessHoldsTheFileForWriting) {
    PlatformTest::TempDir dir;
    const auto path = dir / "f";
    writeFile(path, std::string(8192, 'a'));
    struct Case {
        const char* name;
        bool (*hold)(const char*);
        OpenForWriting expected;
    };
    const Case cases[] = {
        {"open for reading", [](const char* p) { return ::open(p, O_RDONLY) >= 0; }, OpenForWriting::no},
        {"open for writing", [](const char* p) { return ::open(p, O_WRONLY | O_APPEND) >= 0; }, OpenForWriting::yes},
        {"open for reading and writing", [](const char* p) { return ::open(p, O_RDWR) >= 0; }, OpenForWriting::yes},
        {"mapped for writing, descriptor closed",
         [](const char* p) {
             const int fd = ::open(p, O_RDWR);
             void* map = fd >= 0 ? ::mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
             if (fd >= 0) ::close(fd);
             return map != MAP_FAILED;
         },
         OpenForWriting::yes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Holder holder(path, c.hold);
        ASSERT_TRUE(holder.holding());
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(Platform::openForWritingNow(fd), c.expected);
        Platform::ReadLease lease(fd);
        EXPECT_EQ(lease.state(), c.expected == OpenForWriting::yes ? Platform::ReadLease::State::openForWriting
                                                                   : Platform::ReadLease::State::held);
        EXPECT_EQ(lease.standing(), c.expected == OpenForWriting::no);
        lease.release();
        ::close(fd);
    }
    // The holders are gone: nobody writes it now.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(Platform::openForWritingNow(fd), OpenForWriting::no);
    ::close(fd);
}

// Someone who opens the file for writing while the lease stands breaks it; the break
// is seen, ends nothing of this process, and the opener goes on with its write once
// the lease is given up.
TEST(ReadLease, IsBrokenByAnOpenForWritingWhichGoesOnOnceItIsGivenUp) {
    PlatformTest::TempDir dir;
    const auto path = dir / "f";
    writeFile(path, "before");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Platform::ReadLease lease(fd);
    ASSERT_EQ(lease.state(), Platform::ReadLease::State::held);
    EXPECT_TRUE(lease.standing());

    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int w = ::open(path.c_str(), O_WRONLY | O_TRUNC);
        const bool wrote = w >= 0 && ::write(w, "after", 5) == 5;
        ::_exit(wrote ? 0 : 1);
    }
    const auto bound = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
    while (lease.standing() && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(lease.standing());
    lease.release();
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readAll(path), "after");
    ::close(fd);
}

// Where no lease can be had, the answer is "cannot tell", never "not open": a
// descriptor that is not for reading only, a pipe, and a file of another user, which
// only its owner (or a holder of CAP_LEASE) may lease.
TEST(ReadLease, CannotTellWhereNoLeaseCanBeTaken) {
    PlatformTest::TempDir dir;
    const auto path = dir / "f";
    writeFile(path, "x");
    const int rw = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(Platform::openForWritingNow(rw), OpenForWriting::cannotTell);
    ::close(rw);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    EXPECT_EQ(Platform::openForWritingNow(pipeEnds[0]), OpenForWriting::cannotTell);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    EXPECT_EQ(Platform::openForWritingNow(-1), OpenForWriting::cannotTell);

    // Root holds CAP_LEASE: the look at another user's file is made by a child that
    // opened it as root and then gave root up.
    if (::geteuid() != 0) {
        const int other = ::open("/etc/passwd", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        EXPECT_EQ(Platform::openForWritingNow(other), OpenForWriting::cannotTell);
        ::close(other);
        return;
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (other < 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
        ::_exit(Platform::openForWritingNow(other) == OpenForWriting::cannotTell ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: told, 2: could not give up root";
}

}  // namespace
