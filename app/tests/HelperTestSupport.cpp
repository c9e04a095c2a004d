// Finds the built daemon beside this test binary (/proc/self/exe) and starts it with its log file.
#include "HelperTestSupport.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtTest/QTest>
#include <fstream>
#include <vector>

#include "Platform/AtomicFile.hpp"
#include "Platform/HelperSocketServer.hpp"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the daemon
// inherits the test's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace ZelkorPro::Testing {

namespace {

// Two fans (1200-6000 and 1000-5000 rpm) and the charge-limit key, all in automatic.
const char* const simulatedSmc = R"({"keys":{
  "FNum":{"type":"ui8 ","bytes":"02"},
  "F0Md":{"type":"ui8 ","bytes":"00"},"F0Mn":{"type":"fpe2","bytes":"12c0"},
  "F0Mx":{"type":"fpe2","bytes":"5dc0"},"F0Tg":{"type":"fpe2","bytes":"0000"},
  "F1Md":{"type":"ui8 ","bytes":"00"},"F1Mn":{"type":"fpe2","bytes":"0fa0"},
  "F1Mx":{"type":"fpe2","bytes":"4e20"},"F1Tg":{"type":"fpe2","bytes":"0000"},
  "CHWA":{"type":"ui8 ","bytes":"64"}}})";

// Answers `systemctl <verb> ...` from <verb>.out, <verb>.err and <verb>.code next to it.
const char* const fakeSystemctl = R"SH(#!/bin/sh
here=$(dirname "$0")
[ -f "$here/$1.out" ] && cat "$here/$1.out"
[ -f "$here/$1.err" ] && cat "$here/$1.err" >&2
exit "$(cat "$here/$1.code" 2>/dev/null || echo 0)"
)SH";

// The arguments are logged before anything else, so the log is complete even if the extra script
// ends the shell. That script is sourced, so it sees $here and "$@", and it runs before
// pkexec.code is read. Without a code file the exit code is 0.
const char* const fakePkexec = R"SH(#!/bin/sh
here=$(dirname "$0")
printf '%s\n' "$@" >> "$here/pkexec.log"
[ -f "$here/pkexec.then" ] && . "$here/pkexec.then"
exit "$(cat "$here/pkexec.code" 2>/dev/null || echo 0)"
)SH";

// The temporary stream closes at the end of its statement, so the text is written out before the
// mode changes and a script is no longer open for writing when it is run. Setting the mode
// explicitly keeps the umask from narrowing it. If the file could not be created, fs::permissions
// throws.
void writeText(const fs::path& file, const std::string& text, fs::perms mode = fs::perms(0644)) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(file, mode);
}

}  // namespace

// The process id and the name keep folders apart, as in /tmp/zelkor-fan-4321-status-reader for
// process 4321. Two live sandboxes in one process need different names, since the second would
// wipe the folder of the first.
HelperSandbox::HelperSandbox(const std::string& name)
    : m_dir(fs::path("/tmp") / ("zelkor-fan-" + std::to_string(::getpid()) + "-" + name)) {
    // Process ids are reused, so a folder left by an earlier run could otherwise lend its logs and
    // answers to this one.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "systemd");
    fs::permissions(m_dir, fs::perms(0755));
    writeText(m_dir / "systemd/systemctl", fakeSystemctl, fs::perms(0755));
    writeText(m_dir / "pkexec", fakePkexec, fs::perms(0755));
    writeText(installerPath(), "#!/bin/sh\nexit 0\n", fs::perms(0755));
    // The starting point is an installed, active helper; a test changes only the answers it cares
    // about.
    setSystemctl("is-enabled", "enabled\n", 0);
    setSystemctl("is-active", "active\n", 0);
}

HelperSandbox::~HelperSandbox() {
    // The check matters because kill with -1 would signal every process the user may reach.
    // Waiting for the exit reaps the child and keeps it from writing into the folder during
    // removal.
    if (m_daemon > 0) {
        ::kill(m_daemon, SIGTERM);
        int status = 0;
        ::waitpid(m_daemon, &status, 0);
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(m_dir, ignored);
}

// All three files are rewritten on each call, so leaving out err clears an earlier error text.
// They are written one after another, so change an answer only while no query is running.
void HelperSandbox::setSystemctl(const std::string& verb, const std::string& out, int exitCode,
                                 const std::string& err) {
    writeText(m_dir / "systemd" / (verb + ".out"), out);
    writeText(m_dir / "systemd" / (verb + ".err"), err);
    writeText(m_dir / "systemd" / (verb + ".code"), std::to_string(exitCode));
}

// An empty script replaces an earlier one and does nothing when sourced. The log is left alone.
void HelperSandbox::setPkexec(int exitCode, const std::string& then) {
    writeText(m_dir / "pkexec.code", std::to_string(exitCode));
    writeText(m_dir / "pkexec.then", then);
}

// Calls add up over the life of the sandbox and follow one another in the log without a divider.
std::string HelperSandbox::pkexecLog() const {
    return Platform::readFile(m_dir / "pkexec.log").value_or("");
}

// Call this once per sandbox, as m_daemon holds one process id and the destructor stops only that
// one. If the daemon starts but never reports that it listens, the id is kept, so the destructor
// still ends it.
bool HelperSandbox::startDaemon(std::string& why) {
#ifndef ZELKOR_HELPER_DAEMON
    why = "the helper daemon is not part of this build";
    return false;
#else
    if (::geteuid() != 0) {
        why = "the daemon only serves a root-owned client executable and runs as root; run the tests as root";
        return false;
    }
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    struct stat info {};
    // 022 covers the write bits of group and others: mode 0755 leaves 0 and passes, while 0775
    // leaves 020 and is refused.
    if (error || ::stat(self.c_str(), &info) != 0 || info.st_uid != 0 || (info.st_mode & 022) != 0) {
        why = "the test executable must be owned by root and writable only by it for the daemon to accept it";
        return false;
    }
    writeText(m_dir / "smc.json", simulatedSmc);
    const std::vector<std::string> args{ZELKOR_HELPER_DAEMON,
                                        "--listen",
                                        socketPath().string(),
                                        "--state-dir",
                                        (m_dir / "state").string(),
                                        "--smc",
                                        "sim:" + (m_dir / "smc.json").string(),
                                        "--allow-exe",
                                        self.string()};
    const fs::path log = m_dir / "daemon.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // stdout must be opened before stderr is duplicated from it. In the reverse order stderr would
    // keep the test's own output, and startup errors would be absent from the log quoted in why.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // These pointers refer to the strings in args, which must stay unchanged until the spawn
    // returns. The closing null marks the end of the list.
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawn(&m_daemon, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly. After a failure the process id is not to be
    // relied on, so it goes back to -1 and the destructor sends no signal.
    if (rc != 0) {
        m_daemon = -1;
        why = "cannot start " + args[0];
        return false;
    }
    const std::string started = "listening on";
    // Tests connect as soon as this function returns, so it waits for the daemon's own log line. A
    // daemon that exits early is noticed only after the full 10 seconds, and its log then becomes
    // the reason.
    if (!waitUntil([&] { return Platform::readFile(log).value_or("").find(started) != std::string::npos; },
                   10000)) {
        why = "the daemon did not start: " + Platform::readFile(log).value_or("");
        return false;
    }
    return true;
#endif
}

// The folder must match the --state-dir argument in startDaemon.
std::string HelperSandbox::journalText() const {
    return Platform::readFile(m_dir / "state/restore-journal.json").value_or("");
}

// The group answer is captured by value and ignores the group name, so the machine's real groups
// have no influence. The paths point into the sandbox, which must outlive any client using them.
HelperClient::Config HelperSandbox::config(std::optional<HelperGroupAccess> access) const {
    HelperClient::Config config;
    config.socketPath = socketPath();
    config.probe.systemctlPath = (m_dir / "systemd/systemctl").string();
    const HelperGroupAccess granted = access.value_or(HelperGroupAccess{true, true, true, "tester"});
    config.probe.groupAccess = [granted](const std::string&) { return granted; };
    config.pkexecPath = (m_dir / "pkexec").string();
    config.installerPath = installerPath().string();
    config.bundledBuild = "7";
    return config;
}

// If listening fails, no server or thread is created and listening() stays false. The server must
// exist before the thread starts, because the thread calls run() through m_server.
FakeDaemon::FakeDaemon(const fs::path& socketPath, Answer answer) {
    std::string error;
    const int fd = Platform::listenOnUnixPath(socketPath, 0666, &error);
    if (fd < 0) return;
    Platform::HelperSocketServer::Options options;
    options.admit = [](int) { return true; };
    options.handle = std::move(answer);
    m_server = std::make_unique<Platform::HelperSocketServer>(fd, std::move(options));
    m_thread = std::thread([this] { m_server->run(); });
}

// The server is told to stop before the join, which would otherwise wait on a loop still serving.
FakeDaemon::~FakeDaemon() {
    if (m_server) m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

// qWaitFor processes Qt events between checks, so callbacks queued to this thread can make the
// condition true; a plain sleep would hold them back.
bool waitUntil(const std::function<bool()>& condition, int milliseconds) {
    return QTest::qWaitFor(condition, milliseconds);
}

// The result is shared with the callback because a reply may arrive after the wait has given up,
// when a local variable would be gone. An empty return means no reply in time, while false means
// the command was answered as failed.
std::optional<bool> performAndWait(HelperClient& client,
                                   const PrivilegedHelperKit::PrivilegedCommand& command) {
    auto result = std::make_shared<std::optional<bool>>();
    client.perform(command, [result](bool ok) { *result = ok; });
    waitUntil([&] { return result->has_value(); });
    return *result;
}

// The flag is shared for the same reason: a late refresh can still write to it after this function
// has returned false.
bool refreshAndWait(HelperClient& client) {
    auto done = std::make_shared<bool>(false);
    client.refreshState([done] { *done = true; });
    return waitUntil([&] { return *done; });
}

}  // namespace ZelkorPro::Testing
