/*
 * Checks how a process's parents are followed up to the root, and how an exited parent is told
 * from one that merely cannot be read. The first two tests call ProcessAncestry::resolve with
 * readers over an in-memory Table, so a case is made by editing a map. The third parses a fixture
 * proc tree with readFacts and exists, and the last runs ProcessAncestrySampler over such a tree.
 * Chains are compared root first, and the mark sits on the child whose parent was lost.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "ProcFixture.hpp"
#include "MonitorKit/ProcessAncestry.hpp"
#include "MonitorKit/ProcessAncestrySampler.hpp"

using namespace MonitorKit;
using TestSupport::ProcFixture;

namespace {

using Clock = std::chrono::system_clock;
const Clock::time_point kEpoch{std::chrono::seconds(1'700'000'000)};

ProcessFacts facts(std::int32_t pid, std::int32_t ppid, std::int32_t session, int startSecond) {
    return {pid,
            ppid,
            "p" + std::to_string(pid),
            std::nullopt,
            session,
            501,
            kEpoch + std::chrono::seconds(startSecond)};
}

/// A process table for the injected readers; pids listed in `gone` no longer exist.
struct Table {
    // Doubles as the existence check: erasing a pid makes it gone, while a pid in
    // unreadableButAlive has to stay here to count as alive.
    std::map<std::int32_t, ProcessFacts> processes;
    std::set<std::int32_t> unreadableButAlive;
    std::vector<std::int32_t> serviceCalls;
    std::map<std::int32_t, std::string> labels;

    // Hands resolve its readers in the order facts, existence, service label. For an unreadable
    // process the first two disagree, which is how the walk tells a hidden parent from an exited
    // one.
    std::optional<ProcessChain> resolve(std::int32_t pid) {
        return ProcessAncestry::resolve(
            pid,
            [this](std::int32_t p) -> std::optional<ProcessFacts> {
                auto it = processes.find(p);
                if (it == processes.end() || unreadableButAlive.contains(p)) return std::nullopt;
                return it->second;
            },
            [this](std::int32_t p) { return processes.contains(p); },
            [this](std::int32_t p) -> std::optional<std::string> {
                serviceCalls.push_back(p);
                auto it = labels.find(p);
                if (it == labels.end()) return std::nullopt;
                return it->second;
            });
    }
};

std::vector<std::int32_t> pids(const ProcessChain& chain) {
    std::vector<std::int32_t> result;
    for (const auto& node : chain.chain) result.push_back(node.pid);
    return result;
}

std::vector<std::int32_t> marked(const ProcessChain& chain) {
    std::vector<std::int32_t> result;
    for (const auto& node : chain.chain) {
        if (node.parentExited) result.push_back(node.pid);
    }
    return result;
}

// One line of descent, 1, 300, 310, 320, started at 0, 10, 20 and 30 s. Each parent is older than
// its child and the descendants share session 300, which 300 leads, so the unchanged table gives a
// full chain without marks.
Table standardTable() {
    Table table;
    for (auto f :
         {facts(1, 0, 1, 0), facts(300, 1, 300, 10), facts(310, 300, 300, 20), facts(320, 310, 300, 30)}) {
        table.processes[f.pid] = f;
    }
    return table;
}

}  // namespace

TEST(ProcessAncestryTest, WalksToInitAndAsksServicesInWalkOrder) {
    auto table = standardTable();
    table.labels = {{1, "init.scope"}, {300, "ssh.service"}};
    const auto chain = table.resolve(320);
    ASSERT_TRUE(chain);
    EXPECT_EQ(pids(*chain), (std::vector<std::int32_t>{1, 300, 310, 320}));
    EXPECT_EQ(table.serviceCalls, (std::vector<std::int32_t>{320, 310, 300, 1}));
    EXPECT_TRUE(marked(*chain).empty());
    EXPECT_FALSE(chain->hasExitedParent());
    EXPECT_EQ(chain->target()->pid, 320);
    EXPECT_EQ(chain->owningService(), "ssh.service");  // nearest labelled ancestor

    table.labels = {{320, "own.scope"}, {1, "init.scope"}};
    EXPECT_EQ(table.resolve(320)->owningService(), "own.scope");
    table.labels = {{1, "init.scope"}};
    EXPECT_EQ(table.resolve(320)->owningService(), "init.scope");
    table.labels.clear();
    EXPECT_EQ(table.resolve(320)->owningService(), std::nullopt);
}

TEST(ProcessAncestryTest, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void(Table&)> change;
        std::int32_t asked;
        std::vector<std::int32_t> chain;  // empty: no chain
        std::vector<std::int32_t> marked;
    };
    // A parent that is gone or younger than its child is left out of the chain and marks the
    // child; an unreadable parent, a cycle or ppid 0 ends the walk without a mark. A child of init
    // is marked when its session differs from init's known session and it does not lead that
    // session itself.
    const std::vector<Case> cases{
        {"pid 0", {}, 0, {}, {}},
        {"negative pid", {}, -4, {}, {}},
        {"unknown pid", {}, 999, {}, {}},
        {"init alone", {}, 1, {1}, {}},
        {"started by init", {}, 300, {1, 300}, {}},
        {"cycle ends the walk", [](Table& t) { t.processes[300].ppid = 320; }, 320, {300, 310, 320}, {}},
        {"younger parent is a reused pid",
         [](Table& t) { t.processes[310].startedAt = kEpoch + std::chrono::seconds(40); },
         320,
         {320},
         {320}},
        {"equal start times are no reuse",
         [](Table& t) { t.processes[310].startedAt = t.processes[320].startedAt; },
         320,
         {1, 300, 310, 320},
         {}},
        {"no start times, no reuse test",
         [](Table& t) {
             // Only neighbours are compared: 320 now starts at 0 s, before its grandparent 300 at
             // 10 s, but 310 between them has no time to compare, so the walk goes on.
             t.processes[310].startedAt.reset();
             t.processes[320].startedAt = kEpoch;
         },
         320,
         {1, 300, 310, 320},
         {}},
        {"re-parented to init out of its session",
         [](Table& t) {
             // 320 keeps session 300 while init is in session 1, and 320 does not lead session
             // 300, so init must have adopted it.
             t.processes.erase(310);
             t.processes[320].ppid = 1;
         },
         320,
         {1, 320},
         {320}},
        {"adopted by an init in session 0",
         [](Table& t) {
             // Session 0 is a real value and differs from 300, so the mark stays; the -1 of the
             // next case cannot be compared.
             t.processes[1].session = 0;
             t.processes.erase(310);
             t.processes[320].ppid = 1;
         },
         320,
         {1, 320},
         {320}},
        {"parent session unknown",
         [](Table& t) {
             t.processes[1].session = -1;
             t.processes.erase(310);
             t.processes[320].ppid = 1;
         },
         320,
         {1, 320},
         {}},
        {"session leader re-parented is not marked",
         [](Table& t) {
             // A leader's session is its own pid and differs from its parent's anyway, so the
             // mismatch says nothing about a lost parent.
             t.processes[320].session = 320;
             t.processes[320].ppid = 1;
         },
         320,
         {1, 320},
         {}},
        {"parent unreadable but alive ends the walk unmarked",
         [](Table& t) { t.unreadableButAlive.insert(310); },
         320,
         {320},
         {}},
        {"parent gone ends the walk with a mark",
         [](Table& t) { t.processes.erase(310); },
         320,
         {320},
         {320}},
        {"kernel thread ends at ppid 0",
         [](Table& t) {
             t.processes[2] = facts(2, 0, 0, 0);
             t.processes[40] = facts(40, 2, 0, 1);
         },
         40,
         {2, 40},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = standardTable();
        if (c.change) c.change(table);
        const auto chain = table.resolve(c.asked);
        if (c.chain.empty()) {
            EXPECT_FALSE(chain);
            continue;
        }
        ASSERT_TRUE(chain);
        EXPECT_EQ(pids(*chain), c.chain);
        EXPECT_EQ(marked(*chain), c.marked);
        EXPECT_EQ(chain->hasExitedParent(), !c.marked.empty());
        // One question per listed process: a parent rejected as reused, gone or unreadable is not
        // asked for its label.
        EXPECT_EQ(table.serviceCalls.size(), c.chain.size());
    }
}

TEST(ProcessAncestryTest, ReadsFactsFromProc) {
    ProcFixture proc;
    // The length of 11 is the 10 characters plus the closing NUL, which a plain literal would
    // lose.
    proc.add({1, "init", 0, 1, 0, 0, "/sbin/init", std::string("/sbin/init\0", 11)});
    // A name with ") " and parentheses; the fields count from the last ")".
    proc.add({200, "evil) S 1 1 (x", 1, 200, 250, 1000, "/usr/bin/evil", ""});
    // Cut to 15 bytes by the kernel; the executable's name completes it.
    proc.add({201, "gnome-terminal-", 1, 201, 300, 1000, "/usr/libexec/gnome-terminal-server (deleted)", ""});
    // Cut, no exe link (another user's), argv[0] completes it.
    proc.add(
        {202, "very-long-daemo", 1, 202, 300, 0, "", std::string("/opt/very-long-daemon-name\0-f\0", 30)});
    // Renamed itself: the short name is its own.
    proc.add({203, "worker-thread-1", 1, 203, 300, 1000, "/usr/bin/python3", ""});
    proc.add({204, "", 1, 204, 300, 1000, "", ""});
    proc.add({205, "bad\xff\xfe", 1, 205, 300, 1000, "/tmp/bad\xff", ""});
    proc.add({206, "nostatus", 1, 206, 300, 1000, "", "", false});
    // Stops after the process group, so session and start time are missing and readFacts has to
    // refuse it.
    proc.write("207/stat", "207 (truncated) S 1 207");

    const auto roots = proc.roots();
    const auto evil = ProcessAncestry::readFacts(200, roots);
    ASSERT_TRUE(evil);
    EXPECT_EQ(*evil, (ProcessFacts{200, 1, "evil) S 1 1 (x", "/usr/bin/evil", 200, 1000,
                                   kEpoch + std::chrono::milliseconds(2500)}));

    // Only a short name of the full 15 bytes can have been cut. "worker-thread-1" is that long
    // too, but "python3" does not begin with it, so the name is kept.
    const std::vector<std::pair<std::int32_t, std::string>> names{
        {201, "gnome-terminal-server"}, {202, "very-long-daemon-name"},
        {203, "worker-thread-1"},       {204, "pid 204"},
        {205, "bad\xff\xfe"},  // the kernel's bytes: decoded only where they are shown
    };
    for (const auto& [pid, name] : names) {
        SCOPED_TRACE(pid);
        const auto f = ProcessAncestry::readFacts(pid, roots);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->name, name);
    }
    EXPECT_EQ(ProcessAncestry::readFacts(202, roots)->path, std::nullopt);
    EXPECT_EQ(ProcessAncestry::readFacts(202, roots)->uid, 0u);
    EXPECT_EQ(ProcessAncestry::readFacts(205, roots)->path, "/tmp/bad\xff");
    EXPECT_FALSE(ProcessAncestry::readFacts(206, roots));  // uid unknown
    EXPECT_FALSE(ProcessAncestry::readFacts(207, roots));
    EXPECT_FALSE(ProcessAncestry::readFacts(208, roots));
    EXPECT_FALSE(ProcessAncestry::readFacts(0, roots));

    // Without a boot time the start is unknown, so no reuse can be claimed.
    proc.write("stat", "cpu 1 2 3 4\n");
    EXPECT_EQ(ProcessAncestry::readFacts(200, roots)->startedAt, std::nullopt);

    // Pid 207 exists although its facts cannot be read; in a walk that is the difference between
    // an unmarked and a marked end.
    EXPECT_TRUE(ProcessAncestry::exists(207, roots));
    EXPECT_FALSE(ProcessAncestry::exists(208, roots));
    EXPECT_FALSE(ProcessAncestry::exists(-1, roots));
}

TEST(ProcessAncestryTest, SamplerOnAFixtureTree) {
    ProcFixture proc;
    proc.add({1, "init", 0, 1, 0, 0, "/sbin/init", ""});
    proc.add({50, "sshd", 1, 50, 100, 0, "/usr/sbin/sshd", ""});
    proc.add({60, "bash", 50, 60, 200, 1000, "/usr/bin/bash", ""});
    proc.add({61, "sleep", 60, 60, 300, 1000, "/usr/bin/sleep", ""});
    // Its parent is init, but session 60 is neither init's nor led by pid 70, so it counts as
    // adopted.
    proc.add({70, "orphan", 1, 60, 300, 1000, "/usr/bin/orphan", ""});
    // Started at 250, before pid 61 at 300, so the children list below, 61 then 65, is in pid
    // order and not by age.
    proc.add({65, "make", 60, 60, 250, 1000, "/usr/bin/make", ""});
    ProcessAncestrySampler sampler(proc.roots());

    EXPECT_TRUE(ProcessAncestrySampler::isAvailable(proc.roots()));
    std::vector<std::int32_t> calls;
    const auto chain = sampler.chain(61, [&calls](std::int32_t pid) -> std::optional<std::string> {
        calls.push_back(pid);
        return pid == 50 ? std::optional<std::string>("ssh.service") : std::nullopt;
    });
    ASSERT_TRUE(chain);
    EXPECT_EQ(pids(*chain), (std::vector<std::int32_t>{1, 50, 60, 61}));
    EXPECT_EQ(calls, (std::vector<std::int32_t>{1, 50, 60, 61}));  // root first
    EXPECT_EQ(chain->owningService(), "ssh.service");

    const auto orphan = sampler.chain(70);
    ASSERT_TRUE(orphan);
    EXPECT_EQ(pids(*orphan), (std::vector<std::int32_t>{1, 70}));
    EXPECT_TRUE(orphan->hasExitedParent());

    // Still holds the four pids of the first chain; cleared so the check below shows that an
    // unknown pid asks for no label.
    calls.clear();
    EXPECT_FALSE(sampler.chain(99, [&calls](std::int32_t pid) {
        calls.push_back(pid);
        return std::optional<std::string>();
    }));
    EXPECT_TRUE(calls.empty());

    std::vector<std::int32_t> childPids;
    for (const auto& f : sampler.children(60)) childPids.push_back(f.pid);
    EXPECT_EQ(childPids, (std::vector<std::int32_t>{61, 65}));
    EXPECT_TRUE(sampler.children(61).empty());
    EXPECT_TRUE(ProcessAncestrySampler(Platform::SystemRoots{"/nonexistent"}).children(1).empty());
    EXPECT_FALSE(ProcessAncestrySampler::isAvailable(Platform::SystemRoots{"/nonexistent"}));
}
