// Builds files on loop-device volumes and drops the page cache: the setup of its measurements.
// Duplicate scan speed beside jdupes on one synthetic tree, warm and cold cache;
// folds per second, and finding plus folding a tree of copies from a cold cache beside
// duperemove -dr and jdupes -B on identical trees, with the bytes each freed.
//
// Needs root: the tree lives on a btrfs image (XFS with reflink when ZELKOR_DEDUP_FS
// is "xfs") mounted in a private mount namespace (the scanner only looks at volumes
// that can share storage). The tree is seeded,
// so every run measures the same files:
//   ZELKOR_DEDUP_FILES (default 6000) files, about ZELKOR_DEDUP_MIB (default 2048)
//   MiB in all, in folders 1 to 6 deep; 40% of the files repeat an earlier content,
//   some of those with their last byte changed; sizes from 4 KiB to 96 MiB.
// ZELKOR_DEDUP_GUI_GAPS set: the screen's run also measures the GUI thread's longest gaps.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DedupKit/Reclaimer.hpp"
#include "DedupKit/Scanner.hpp"

#ifdef ZELKOR_BENCH_SCREEN
#include <sys/resource.h>
#include <time.h>

#include <QCoreApplication>
#include <QMetaProperty>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <optional>

#include "Defaults.hpp"
#include "DuplicateAutoShare.hpp"
#include "DuplicateFoldModel.hpp"
#include "DuplicateFoldScreenModel.hpp"

#include <Platform/UserDefaults.hpp>
#endif

extern char** environ;
namespace fs = std::filesystem;

namespace {

std::string g_root;     // the generated tree
std::string g_mount;    // the btrfs mount point
std::string g_image;

int run(const std::vector<std::string>& argv, std::string* out = nullptr) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    char name[] = "/tmp/bench-dedup-XXXXXX";
    int fd = ::mkstemp(name);
    ::unlink(name);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc == 0) ::waitpid(pid, &status, 0);
    if (out) {
        out->clear();
        ::lseek(fd, 0, SEEK_SET);
        char buf[65536];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out->append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return rc == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void fillContent(std::string& buffer, std::size_t size, std::uint64_t seed) {
    buffer.resize(size);
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ULL + 1;
    for (std::size_t i = 0; i < size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(buffer.data() + i, &x, std::min<std::size_t>(8, size - i));
    }
}

std::size_t pickSize(std::mt19937_64& rng) {
    const unsigned bucket = rng() % 100;
    if (bucket < 45) return 4096 + rng() % (60 * 1024);                     // below the minimum
    if (bucket < 90) return 64 * 1024 + rng() % (2 << 20);                  // 64 KiB .. 2 MiB
    if (bucket < 98) return (4 << 20) + rng() % (12 << 20);                 // 4 .. 16 MiB
    return (32 << 20) + rng() % (64 << 20);                                 // 32 .. 96 MiB
}

void generateTree(const std::string& root, std::size_t files, std::uint64_t budget) {
    std::mt19937_64 rng(20261217);
    struct Content {
        std::size_t size;
        std::uint64_t seed;
    };
    std::vector<Content> contents;
    std::uint64_t written = 0;
    std::string buffer;
    for (std::size_t i = 0; i < files; ++i) {
        std::string folder = root;
        const unsigned depth = 1 + rng() % 6;
        for (unsigned d = 0; d < depth; ++d) folder += "/d" + std::to_string(rng() % 6);
        fs::create_directories(folder);
        Content c;
        const bool repeat = !contents.empty() && rng() % 100 < 40;
        if (repeat) {
            c = contents[rng() % contents.size()];
        } else {
            c = {pickSize(rng), rng()};
            if (written + c.size > budget) c.size = 4096 + rng() % 8192;
            contents.push_back(c);
        }
        fillContent(buffer, c.size, c.seed);
        if (repeat && rng() % 10 == 0) buffer.back() ^= 1;  // a near-twin
        const std::string path = folder + "/f" + std::to_string(i) + ".bin";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) continue;
        for (std::size_t done = 0; done < buffer.size();) {
            ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        written += c.size;
    }
    ::sync();
}

void dropCaches() {
    ::sync();
    int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY);
    if (fd >= 0) {
        (void)!::write(fd, "3", 1);
        ::close(fd);
    }
}

using GroupSet = std::set<std::set<std::string>>;

GroupSet jdupesGroups(std::int64_t minSize) {
    std::string out;
    run({"/usr/bin/jdupes", "-r", "-q", g_root}, &out);
    GroupSet groups;
    std::set<std::string> current;
    std::istringstream in(out);
    auto flush = [&] {
        if (current.size() >= 2 && fs::file_size(*current.begin()) >= static_cast<std::uintmax_t>(minSize))
            groups.insert(current);
        current.clear();
    };
    for (std::string line; std::getline(in, line);) line.empty() ? flush() : (void)current.insert(line);
    flush();
    return groups;
}

GroupSet ourGroups(const DedupKit::ScanReport& report) {
    GroupSet groups;
    for (const auto& g : report.groups) {
        auto f = g.files();
        groups.insert(std::set<std::string>(f.begin(), f.end()));
    }
    return groups;
}

DedupKit::ScanOptions options() {
    DedupKit::ScanOptions o({g_root});
    o.policy = DedupKit::DedupPolicy::unsandboxed;
    return o;
}

void BM_ScanWarm(benchmark::State& state) {
    std::int64_t groups = 0;
    for (auto _ : state) groups = static_cast<std::int64_t>(DedupKit::Scanner(options()).run()->groups.size());
    state.counters["groups"] = static_cast<double>(groups);
}

void BM_JdupesWarm(benchmark::State& state) {
    for (auto _ : state) run({"/usr/bin/jdupes", "-r", "-q", g_root}, nullptr);
}

void BM_ScanCold(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        dropCaches();
        state.ResumeTiming();
        benchmark::DoNotOptimize(DedupKit::Scanner(options()).run());
    }
}

void BM_JdupesCold(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        dropCaches();
        state.ResumeTiming();
        run({"/usr/bin/jdupes", "-r", "-q", g_root}, nullptr);
    }
}

void writeContent(const std::string& path, const std::string& buffer) {
    fs::create_directories(fs::path(path).parent_path());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::size_t done = 0; fd >= 0 && done < buffer.size();) {
        ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (fd >= 0) ::close(fd);
}

// A home folder as people have them, about 20,300 files and 1.8 GiB: three projects
// whose dependency folders repeat many of the same packages (mostly files below the
// 64 KiB floor), documents with some saved twice, photos of which a fifth were copied
// to a backup folder, and a few large downloads, one of them downloaded again.
std::string makeHomeTree(const std::string& name) {
    const std::string root = g_mount + "/" + name;
    std::mt19937_64 rng(2026);
    std::string buffer;
    const auto packageFile = [&] {
        const unsigned b = rng() % 100;
        if (b < 70) return std::size_t(512 + rng() % (16 << 10));
        if (b < 98) return std::size_t((16 << 10) + rng() % (112 << 10));
        return std::size_t((128 << 10) + rng() % (1 << 20));
    };
    // 1,700 packages of three files; each project holds 1,700 of them, the later ones
    // sharing 60 % of theirs with the first.
    struct File {
        std::size_t size;
        std::uint64_t seed;
    };
    std::vector<std::vector<File>> packages(1700);
    for (auto& files : packages)
        for (int f = 0; f < 3; ++f) files.push_back({packageFile(), rng()});
    for (int project = 0; project < 3; ++project) {
        for (std::size_t p = 0; p < packages.size(); ++p) {
            std::vector<File> files = packages[p];
            if (project > 0 && rng() % 100 >= 60)
                for (auto& f : files) f.seed = rng();
            for (std::size_t f = 0; f < files.size(); ++f) {
                fillContent(buffer, files[f].size, files[f].seed);
                writeContent(root + "/src/app" + std::to_string(project) + "/node_modules/pkg" + std::to_string(p) +
                                 "/file" + std::to_string(f) + ".js",
                             buffer);
            }
        }
    }
    for (int d = 0; d < 4300; ++d) {
        const std::size_t size = 4096 + rng() % (rng() % 100 < 85 ? (60 << 10) : (1 << 20));
        fillContent(buffer, size, rng());
        const std::string file = "/doc" + std::to_string(d) + ".pdf";
        writeContent(root + "/Documents/f" + std::to_string(d % 40) + file, buffer);
        if (rng() % 100 < 15) writeContent(root + "/Downloads/docs" + file, buffer);
    }
    for (int i = 0; i < 100; ++i) {
        fillContent(buffer, (2 << 20) + rng() % (4 << 20), rng());
        const std::string file = "/IMG_" + std::to_string(i) + ".jpg";
        writeContent(root + "/Pictures/" + std::to_string(2020 + i % 6) + file, buffer);
        if (rng() % 100 < 20) writeContent(root + "/Backup/Pictures" + file, buffer);
    }
    for (int i = 0; i < 3; ++i) {
        fillContent(buffer, (60 << 20) + rng() % (40 << 20), rng());
        writeContent(root + "/Downloads/big" + std::to_string(i) + ".iso", buffer);
        if (i == 0) writeContent(root + "/Downloads/big0 (1).iso", buffer);
    }
    ::sync();
    return root;
}

// A tree of copies to fold: 300 contents of 256 KiB to 4 MiB, each present three times;
// with ZELKOR_DEDUP_TREE=home, the home folder above instead.
std::string makeFoldTree(const std::string& name) {
    if (const char* tree = std::getenv("ZELKOR_DEDUP_TREE"); tree && std::string(tree) == "home")
        return makeHomeTree(name);
    const std::string root = g_mount + "/" + name;
    std::mt19937_64 rng(4242);
    std::string buffer;
    // ZELKOR_DEDUP_FOLD_GROUPS contents (default 300) of 256 KiB to 4 MiB; with
    // ZELKOR_DEDUP_FOLD_SMALL set, of 64 to 128 KiB (a run of many small copies).
    const char* groupsText = std::getenv("ZELKOR_DEDUP_FOLD_GROUPS");
    const int groups = groupsText ? std::atoi(groupsText) : 300;
    const bool small = std::getenv("ZELKOR_DEDUP_FOLD_SMALL") != nullptr;
    for (int g = 0; g < groups; ++g) {
        const std::size_t size = small ? (64 << 10) + rng() % (64 << 10) : (256 << 10) + rng() % (4 << 20);
        const std::uint64_t seed = rng();
        fillContent(buffer, size, seed);
        for (int c = 0; c < 3; ++c) {
            const std::string folder = root + "/p" + std::to_string(c) + "/g" + std::to_string(g % 17);
            fs::create_directories(folder);
            int fd = ::open((folder + "/f" + std::to_string(g) + ".bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            for (std::size_t done = 0; fd >= 0 && done < buffer.size();) {
                ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            if (fd >= 0) ::close(fd);
        }
    }
    ::sync();
    return root;
}

std::int64_t settledFree() {
    int fd = ::open(g_mount.c_str(), O_RDONLY);
    ::syncfs(fd);
    ::close(fd);
    return DedupKit::FileSystem::freeSpace(g_mount);
}

void BM_Fold(benchmark::State& state) {
    std::int64_t folds = 0, freed = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string root = makeFoldTree("fold-" + std::to_string(round++));
        DedupKit::ScanOptions o({root});
        o.policy = DedupKit::DedupPolicy::unsandboxed;
        auto report = DedupKit::Scanner(o).run();
        DedupKit::DedupContext ctx{g_mount + "/support", DedupKit::DedupPolicy::unsandboxed};
        ctx.policy.quietSeconds = -1;
        const std::int64_t before = settledFree();
        state.ResumeTiming();
        auto summary = DedupKit::Reclaimer::standard(ctx).reclaim(report->groups);
        state.PauseTiming();
        folds += static_cast<std::int64_t>(summary.folded().size());
        freed += settledFree() - before;
        state.ResumeTiming();
    }
    state.counters["folds_per_s"] = benchmark::Counter(static_cast<double>(folds), benchmark::Counter::kIsRate);
    state.counters["MiB_freed"] = static_cast<double>(freed) / state.iterations() / (1 << 20);
}

// Finding and folding the copies end to end, from a cold cache, as the peers below
// do in one command each: our scan, then our fold of everything it found.
// Processor time, user and system, of this process or of its waited-for children: under
// a machine's load a tool's wall time follows the processor time it asks for.
double cpuMs(int who) {
    rusage use{};
    ::getrusage(who, &use);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(use.ru_utime) + ms(use.ru_stime);
}

void BM_ScanAndFold(benchmark::State& state) {
    std::int64_t freed = 0;
    double scanMs = 0, foldMs = 0, cpu = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string root = makeFoldTree("ours-" + std::to_string(round++));
        DedupKit::DedupContext ctx{g_mount + "/support", DedupKit::DedupPolicy::unsandboxed};
        ctx.policy.quietSeconds = -1;
        DedupKit::ScanOptions o({root});
        o.policy = ctx.policy;
        o.keepsPagesForShare = true;  // the share follows at once, as the peers' does
        const std::int64_t before = settledFree();
        dropCaches();
        state.ResumeTiming();
        const double cpuBefore = cpuMs(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();
        auto report = DedupKit::Scanner(o).run();
        const auto scanned = std::chrono::steady_clock::now();
        DedupKit::Reclaimer::standard(ctx).reclaim(report->groups);
        const auto folded = std::chrono::steady_clock::now();
        cpu += cpuMs(RUSAGE_SELF) - cpuBefore;
        state.PauseTiming();
        scanMs += std::chrono::duration<double, std::milli>(scanned - start).count();
        foldMs += std::chrono::duration<double, std::milli>(folded - scanned).count();
        freed += settledFree() - before;
        state.ResumeTiming();
    }
    state.counters["MiB_freed"] = static_cast<double>(freed) / state.iterations() / (1 << 20);
    // Where the time went: the scan (walk, samples, hashes, extents) and the fold.
    state.counters["scan_ms"] = scanMs / static_cast<double>(state.iterations());
    state.counters["fold_ms"] = foldMs / static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
}

#ifdef ZELKOR_BENCH_SCREEN
// The screen's Scan then Share from a cold cache, as the page lives it: the screen's
// model over the duplicate model and the real engine, its work on the worker pool and
// its completions on this thread, which plays the GUI thread. What the page's bindings
// and its list read is read here whenever the screen says it changed: every property on
// each state change, every role of the rows a list shows on each reset or tick change.
// Every copy is ticked, as by a user who shares them all. Beside the time, the longest
// this thread went without turning through the share and through the undo that follows
// (untimed), as the page would feel it, and how much of that gap the thread itself was
// busy: the rest it waited for a processor the machine's load kept from it.
void BM_ScreenScanThenShare(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_dedup";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const auto threadCpuMs = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    };
    struct GapWatch {
        QTimer timer;
        std::function<double()> cpu;
        std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
        double lastCpu = 0, longest = 0, longestCpu = 0;
        explicit GapWatch(std::function<double()> cpuMs) : cpu(std::move(cpuMs)) {
            timer.setInterval(1);
            timer.setTimerType(Qt::PreciseTimer);
            QObject::connect(&timer, &QTimer::timeout, [this] {
                const auto now = std::chrono::steady_clock::now();
                const double nowCpu = cpu();
                const double gap = std::chrono::duration<double, std::milli>(now - last).count();
                if (gap > longest) longest = gap, longestCpu = nowCpu - lastCpu;
                last = now;
                lastCpu = nowCpu;
            });
        }
        void start() {
            longest = longestCpu = 0;
            last = std::chrono::steady_clock::now();
            lastCpu = cpu();
            timer.start();
        }
        std::pair<double, double> stop() {
            timer.stop();
            return {longest, longestCpu};
        }
    };
    // Sleeps until the next event, as a GUI thread does: a thread that spins instead
    // measures how the scheduler treats a busy thread, not what the screen holds it for.
    const auto spinUntil = [](const std::function<bool()>& done) {
        while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    std::int64_t freed = 0, copies = 0;
    double undoMs = 0, copyMs = 0, cpu = 0;
    std::pair<double, double> shareGap{}, undoGap{};
    int round = 0;
    GapWatch gaps(threadCpuMs);
    // The watch wakes the GUI thread a thousand times a second, which costs about 35 ms
    // of processor time per second: the processor figure is taken without it, and the
    // gaps are measured in runs of their own.
    const bool watchGaps = std::getenv("ZELKOR_DEDUP_GUI_GAPS") != nullptr;
    QTemporaryDir settings;
    Platform::UserDefaults store{std::filesystem::path(settings.filePath(QStringLiteral("defaults.json")).toStdString())};
    ZelkorPro::Defaults defaults{store};
    for (auto _ : state) {
        state.PauseTiming();
        const std::string root = makeFoldTree("screen-" + std::to_string(round++));
        DedupKit::DedupContext ctx{g_mount + "/support-screen", DedupKit::DedupPolicy::unsandboxed};
        ctx.policy.quietSeconds = -1;
        ZelkorPro::DuplicateFoldModel model(ctx, ZelkorPro::DuplicateEngine::standard());
        ZelkorPro::AutoShareSeams autoSeams;
        autoSeams.now = [] { return std::chrono::system_clock::now(); };
        autoSeams.after = [](std::chrono::milliseconds, std::function<void()>) {};
        autoSeams.executor = ZelkorPro::DuplicateEngine::standard().executor;
        autoSeams.conditions = [] { return DedupKit::AutoRun::Conditions{0, true, std::nullopt}; };
        ZelkorPro::DuplicateAutoShare scheduler(defaults, model, autoSeams);
        ZelkorPro::DuplicateScreenSeams seams;
        seams.beginSuppression = [] {};
        seams.endSuppression = [](std::vector<std::string>) {};
        seams.record = [](qint64, qint64, const QStringList&) {};
        seams.home = [&] { return std::filesystem::path(root); };
        seams.now = [] { return std::chrono::system_clock::now(); };
        ZelkorPro::DuplicateFoldScreenModel screen(model, scheduler, seams);
        const auto readProperties = [&] {
            const QMetaObject* meta = screen.metaObject();
            for (int p = meta->propertyOffset(); p < meta->propertyCount(); ++p)
                benchmark::DoNotOptimize(meta->property(p).read(&screen));
        };
        const auto readRows = [&] {
            const auto roles = screen.roleNames();
            for (int row = 0; row < std::min(screen.rowCount(), 40); ++row)
                for (auto it = roles.begin(); it != roles.end(); ++it)
                    benchmark::DoNotOptimize(screen.data(screen.index(row), it.key()));
        };
        QObject::connect(&screen, &ZelkorPro::DuplicateFoldScreenModel::stateChanged, readProperties);
        QObject::connect(&screen, &QAbstractItemModel::modelReset, readRows);
        QObject::connect(&screen, &QAbstractItemModel::dataChanged, readRows);
        const std::int64_t before = settledFree();
        dropCaches();
        if (watchGaps) gaps.start();
        state.ResumeTiming();
        // Processor time of the whole process, its pool and the kernel's compare in it.
        const double cpuBefore = cpuMs(RUSAGE_SELF);
        bool shared = false;
        const auto idle = [&] { return model.isIdle(); };
        screen.scan();
        spinUntil(idle);
        // Opening the largest group, ticking every group and pressing the share button
        // are events of their own.
        QTimer::singleShot(0, [&] {
            if (screen.hasSections()) screen.toggleExpanded(0);
        });
        QTimer::singleShot(0, [&] {
            for (int s = 0; s < int(model.sections().size()); ++s) screen.setSectionSelected(s, true);
        });
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        spinUntil([&] { return model.selectedCount() > 0 || model.sections().empty(); });
        copies += model.selectedCount();
        if (model.sections().empty()) {
            state.SkipWithError("the scan offered nothing to share");
            break;
        }
        QTimer::singleShot(0, [&] { screen.share(); });
        QObject::connect(&model, &ZelkorPro::DuplicateFoldModel::lastFoldChanged, [&] { shared = true; });
        spinUntil([&] { return shared && model.isIdle(); });
        state.PauseTiming();
        cpu += cpuMs(RUSAGE_SELF) - cpuBefore;
        if (watchGaps) shareGap = std::max(shareGap, gaps.stop());
        freed += settledFree() - before;
        spinUntil([&] { return !model.runs().empty(); });
        // The undo beside a plain copy of the same files, each from a cold cache.
        dropCaches();
        const auto undoStart = std::chrono::steady_clock::now();
        if (watchGaps) gaps.start();
        QTimer::singleShot(0, [&] { screen.undo(0); });
        QCoreApplication::processEvents();
        spinUntil([&] { return model.lastUndo().has_value() && model.isIdle(); });
        if (watchGaps) undoGap = std::max(undoGap, gaps.stop());
        undoMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - undoStart).count();
        dropCaches();
        const auto copyStart = std::chrono::steady_clock::now();
        // The same bytes the undo gives back: the copies (p1 and p2 of the tree of
        // copies; p0 holds the keepers), or the whole home tree.
        fs::create_directories(root + "-plain-copy");
        if (fs::exists(root + "/p1"))
            run({"/usr/bin/cp", "-a", "--reflink=never", root + "/p1", root + "/p2", root + "-plain-copy/"});
        else
            run({"/usr/bin/cp", "-a", "--reflink=never", root, root + "-plain-copy/"});
        ::sync();
        copyMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - copyStart).count();
        fs::remove_all(root + "-plain-copy");
        state.ResumeTiming();
    }
    state.counters["MiB_freed"] = static_cast<double>(freed) / state.iterations() / (1 << 20);
    state.counters["copies"] = static_cast<double>(copies) / state.iterations();
    if (watchGaps) {
        state.counters["gui_gap_share_ms"] = shareGap.first;
        state.counters["gui_gap_share_busy_ms"] = shareGap.second;
        state.counters["gui_gap_undo_ms"] = undoGap.first;
        state.counters["gui_gap_undo_busy_ms"] = undoGap.second;
    }
    state.counters["undo_ms"] = undoMs / static_cast<double>(state.iterations());
    state.counters["plain_copy_ms"] = copyMs / static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
}
#endif

void peerRun(benchmark::State& state, const std::string& label, const std::vector<std::string>& command) {
    std::int64_t freed = 0;
    double cpu = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string root = makeFoldTree(label + "-" + std::to_string(round++));
        std::vector<std::string> argv = command;
        argv.push_back(root);
        const std::int64_t before = settledFree();
        dropCaches();
        state.ResumeTiming();
        const double cpuBefore = cpuMs(RUSAGE_CHILDREN);
        run(argv);
        cpu += cpuMs(RUSAGE_CHILDREN) - cpuBefore;
        state.PauseTiming();
        freed += settledFree() - before;
        state.ResumeTiming();
    }
    state.counters["MiB_freed"] = static_cast<double>(freed) / state.iterations() / (1 << 20);
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
}

void BM_Duperemove(benchmark::State& state) { peerRun(state, "dupe", {"/usr/bin/duperemove", "-d", "-r", "-q"}); }

void BM_JdupesDedupe(benchmark::State& state) { peerRun(state, "jdupes", {"/usr/bin/jdupes", "-B", "-r", "-q"}); }

// One "open in another app" look at one file, as a fold makes it: asked of the kernel
// for the file itself through a read lease (lease:1) against the walk of every process'
// descriptors it falls back to (lease:0), each from a fresh check, as a share's first
// look is. The walk grows with the processes of the machine: run it beside
// bench_idle_population (for example 5000 processes) to see it at a desktop's size.
void BM_OpenFileCheck(benchmark::State& state) {
    const bool lease = state.range(0) == 1;
    const std::string path = g_mount + "/open-check";
    {
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        (void)!::write(out, "x", 1);
        ::close(out);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const auto status = DedupKit::FileSystem::stat(path);
    if (fd < 0 || !status) {
        state.SkipWithError("no file to look at");
        return;
    }
    for (auto _ : state) {
        DedupKit::OpenFiles open(true);
        benchmark::DoNotOptimize(lease ? open.isOpen(*status, fd) : open.isOpen(*status));
    }
    ::close(fd);
}

bool setUp() {
    if (::geteuid() != 0) return std::fprintf(stderr, "bench_dedup needs root (loop-mounted btrfs)\n"), false;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::fprintf(stderr, "no private mount namespace\n"), false;
    char dir[] = "/var/tmp/bench-dedup-XXXXXX";
    if (!::mkdtemp(dir)) return false;
    g_image = std::string(dir) + "/image";
    g_mount = std::string(dir) + "/mnt";
    fs::create_directory(g_mount);
    { int fd = ::open(g_image.c_str(), O_WRONLY | O_CREAT, 0600); ::close(fd); }
    if (::truncate(g_image.c_str(), 24LL << 30) != 0) return false;
    const char* kind = std::getenv("ZELKOR_DEDUP_FS");
    const bool xfs = kind && std::string(kind) == "xfs";
    const std::vector<std::string> mkfs = xfs ? std::vector<std::string>{"/usr/sbin/mkfs.xfs", "-q", "-f", "-m", "reflink=1", g_image}
                                              : std::vector<std::string>{"/usr/sbin/mkfs.btrfs", "-q", "-f", g_image};
    if (run(mkfs) != 0) return std::fprintf(stderr, "%s failed\n", mkfs[0].c_str()), false;
    if (run({"/usr/bin/mount", "-o", "loop", g_image, g_mount}) != 0) return std::fprintf(stderr, "mount failed\n"), false;
    g_root = g_mount + "/tree";
    const char* files = std::getenv("ZELKOR_DEDUP_FILES");
    const char* mib = std::getenv("ZELKOR_DEDUP_MIB");
    generateTree(g_root, files ? std::strtoul(files, nullptr, 10) : 6000,
                 (mib ? std::strtoull(mib, nullptr, 10) : 2048) << 20);
    auto report = DedupKit::Scanner(options()).run();
    const bool same = report && ourGroups(*report) == jdupesGroups(65536);
    std::fprintf(stderr, "tree: %lld files, %.1f MiB; %zu groups; same groups as jdupes: %s\n",
                 static_cast<long long>(report ? report->filesScanned : 0),
                 report ? static_cast<double>(report->bytesScanned) / (1 << 20) : 0.0,
                 report ? report->groups.size() : 0, same ? "yes" : "NO");
    return true;
}

void tearDown() {
    if (!g_mount.empty()) ::umount2(g_mount.c_str(), MNT_DETACH);
    std::error_code ec;
    if (!g_image.empty()) fs::remove_all(fs::path(g_image).parent_path(), ec);
}

}  // namespace

BENCHMARK(BM_ScanWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_JdupesWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ScanCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_JdupesCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Fold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ScanAndFold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
#ifdef ZELKOR_BENCH_SCREEN
BENCHMARK(BM_ScreenScanThenShare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
#endif
BENCHMARK(BM_Duperemove)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_JdupesDedupe)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_OpenFileCheck)->ArgName("lease")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!setUp()) {
        tearDown();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tearDown();
    return 0;
}
