/*
 * Builds a fake /proc tree in a fresh temporary directory that lives exactly as long as the
 * object. Code under test receives the tree through roots(), while add() fills in a whole process
 * and write() and link() place or replace single entries.
 */
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/SystemRoots.hpp"

namespace TestSupport {

/// A throw-away /proc tree: one folder per pid with stat, status, cmdline and an
/// exe link, plus the global stat file with the boot time.
class ProcFixture {
  public:
    ProcFixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mon3-proc-XXXXXX").string();
        // mkdtemp fills in the X characters in place, so the pattern must be a writable string;
        // the unique name keeps parallel tests apart.
        m_root = ::mkdtemp(pattern.data());
        write("stat", "cpu  1 2 3 4\nbtime 1700000000\n");
    }
    ~ProcFixture() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    // A copy would delete the directory while the other object still used it.
    ProcFixture(const ProcFixture&) = delete;
    ProcFixture& operator=(const ProcFixture&) = delete;

    // The sys and etc roots point nowhere, so nothing from the host leaks into a result.
    Platform::SystemRoots roots() const { return {m_root, "/nonexistent/sys", "/nonexistent/etc"}; }
    const std::filesystem::path& root() const { return m_root; }

    struct Process {
        int pid;
        std::string comm;
        int ppid;
        int session;
        // Clock ticks after boot: at 100 ticks per second, the default is one second after btime.
        std::uint64_t startTicks = 100;
        unsigned uid = 1000;
        std::string exe;      ///< link target; empty: no link
        std::string cmdline;  ///< NUL-separated words
        bool withStatus = true;
    };

    // Can be called again for the same pid: files are overwritten and the exe link is replaced.
    void add(const Process& p) {
        const auto folder = std::to_string(p.pid);
        std::filesystem::create_directories(m_root / folder / "fd");
        // The start time must stay the 22nd field, where /proc readers expect it. The pid also
        // serves as the process group.
        write(folder + "/stat", std::to_string(p.pid) + " (" + p.comm + ") S " + std::to_string(p.ppid) +
                                    " " + std::to_string(p.pid) + " " + std::to_string(p.session) +
                                    " 0 -1 4194560 10 0 0 0 5 6 0 0 20 0 1 0 " +
                                    std::to_string(p.startTicks) + " 123456 78 18446744073709551615\n");
        if (p.withStatus) {
            const auto uid = std::to_string(p.uid);
            // Only the first Uid value, the real one, is set; the other three are 0, so reading
            // the wrong column shows.
            write(folder + "/status", "Name:\t" + p.comm + "\nUmask:\t0022\nState:\tS (sleeping)\nPPid:\t" +
                                          std::to_string(p.ppid) + "\nUid:\t" + uid +
                                          "\t0\t0\t0\nGid:\t0\t0\t0\t0\n");
        }
        write(folder + "/cmdline", p.cmdline);
        // create_symlink fails on an existing name, so the old link goes first; removing a missing
        // one is no error.
        std::filesystem::remove(m_root / folder / "exe");
        if (!p.exe.empty()) std::filesystem::create_symlink(p.exe, m_root / folder / "exe");
    }

    void write(const std::string& relative, const std::string& contents) {
        std::filesystem::create_directories((m_root / relative).parent_path());
        // The temporary stream closes at the end of the statement, so the contents can be read
        // once this returns.
        std::ofstream(m_root / relative, std::ios::binary | std::ios::trunc) << contents;
    }

    // The target is not checked and may dangle, but an existing entry at this path makes the call
    // throw.
    void link(const std::string& relative, const std::string& target) {
        std::filesystem::create_directories((m_root / relative).parent_path());
        std::filesystem::create_symlink(target, m_root / relative);
    }

  private:
    std::filesystem::path m_root;
};

}  // namespace TestSupport
