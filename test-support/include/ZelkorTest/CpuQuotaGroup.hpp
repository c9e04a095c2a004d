#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ZelkorTest {

/// This test process moved, while the object lives, into a control group of its own whose
/// processor quota is `processors` processors' worth of time: a cgroup v1 "cpu" hierarchy
/// (cfs_quota_us over cfs_period_us) or the unified v2 one ("cpu.max"), made below the
/// group the process sits in (v2: beside it, as v2 keeps processes out of inner groups).
/// When the kernel refuses (no such hierarchy, not root, no cpu controller) `made()` is
/// false and `reason()` says why; the process is then left where it was. The group is
/// named "<prefix>-<pid>", the prefix from ZELKOR_TEST_CGROUP_PREFIX ("zelkor-test" by
/// default), and removed with the object, the process put back first.
class CpuQuotaGroup {
  public:
    explicit CpuQuotaGroup(double processors) {
        const char* prefix = std::getenv("ZELKOR_TEST_CGROUP_PREFIX");
        m_name = std::string(prefix != nullptr && *prefix != '\0' ? prefix : "zelkor-test") + "-" +
                 std::to_string(::getpid());
        // A fixture that makes a real group for this very process, so it reads the live
        // kernel files rather than a reader's fixture root.
        const auto cgroup = lines("/proc/self/cgroup");
        const auto mounts = lines("/proc/self/mountinfo");
        std::string why;
        if (tryV1(processors, cgroup, mounts, why)) return;
        if (tryV2(processors, cgroup, mounts, why)) return;
        m_reason = why.empty() ? "no cgroup hierarchy with a cpu controller is mounted" : why;
    }
    ~CpuQuotaGroup() {
        if (m_group.empty()) return;
        write(m_home / "cgroup.procs", std::to_string(::getpid()));
        std::error_code ec;
        std::filesystem::remove(m_group, ec);
    }
    CpuQuotaGroup(const CpuQuotaGroup&) = delete;
    CpuQuotaGroup& operator=(const CpuQuotaGroup&) = delete;

    bool made() const { return !m_group.empty(); }
    const std::string& reason() const { return m_reason; }
    const std::filesystem::path& folder() const { return m_group; }

    /// Runs `body` and gives the share of this process's threads' runnable time that
    /// they waited for a processor beyond what the group's quota held them back: what
    /// the rest of the machine kept from the run, read from the kernel's own counts
    /// (every thread's schedstat, polled every few milliseconds so that a thread that
    /// ends keeps its last reading, and the group's cpu.stat), not from a gauge under
    /// test. 0 when nothing can be read.
    template <class Body>
    double waitsBeyondQuotaDuring(Body body) const {
        struct Times {
            unsigned long long ran = 0, waited = 0;
        };
        std::map<std::string, Times> first, last;
        const auto poll = [&] {
            std::error_code ec;
            // Straight from the kernel, as what the platform's gauge reports is checked against it.
            for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end;
                 it.increment(ec)) {
                std::ifstream in(it->path() / "schedstat");
                Times t;
                if (!(in >> t.ran >> t.waited)) continue;
                const std::string id = it->path().filename().string();
                first.try_emplace(id, Times{});  // a thread seen first now started in the run
                last[id] = t;
            }
        };
        poll();
        first.clear();
        for (const auto& [id, t] : last) first[id] = t;
        const double heldBefore = throttledSeconds();
        std::atomic<bool> done{false};
        std::thread poller([&] {
            while (!done.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                poll();
            }
        });
        body();
        done = true;
        poller.join();
        poll();
        const double held = throttledSeconds() - heldBefore;
        double ran = 0, waited = 0;
        for (const auto& [id, t] : last) {
            const Times start = first.count(id) != 0 ? first.at(id) : Times{};
            ran += static_cast<double>(t.ran - start.ran) * 1e-9;
            waited += static_cast<double>(t.waited - start.waited) * 1e-9;
        }
        const double runnable = ran + waited;
        return runnable > 0 ? std::max(0.0, waited - held) / runnable : 0.0;
    }

  private:
    /// How long the group has been held back by its quota, summed over the processors
    /// it was held on (v1 "throttled_time" in nanoseconds, v2 "throttled_usec").
    double throttledSeconds() const {
        for (const auto& line : lines(m_group / "cpu.stat")) {
            const auto w = words(line);
            if (w.size() != 2) continue;
            if (w[0] == "throttled_time") return std::stod(w[1]) * 1e-9;
            if (w[0] == "throttled_usec") return std::stod(w[1]) * 1e-6;
        }
        return 0;
    }
    static std::vector<std::string> lines(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    static bool write(const std::filesystem::path& path, const std::string& text) {
        std::ofstream out(path);
        out << text << std::flush;
        return static_cast<bool>(out);
    }
    static std::vector<std::string> words(const std::string& line) {
        std::istringstream in(line);
        std::vector<std::string> out;
        for (std::string w; in >> w;) out.push_back(w);
        return out;
    }
    static bool hasOption(const std::string& list, const std::string& option) {
        std::istringstream in(list);
        for (std::string item; std::getline(in, item, ',');)
            if (item == option) return true;
        return false;
    }
    /// The mount point and root of the hierarchy of `fsType` (with `option` among its
    /// super options when not empty).
    static bool mountOf(const std::vector<std::string>& mounts, const std::string& fsType, const std::string& option,
                        std::string& point, std::string& root) {
        for (const auto& line : mounts) {
            const auto w = words(line);
            std::size_t dash = 6;
            while (dash < w.size() && w[dash] != "-") ++dash;
            if (dash + 3 >= w.size() || w[dash + 1] != fsType) continue;
            if (!option.empty() && !hasOption(w[dash + 3], option)) continue;
            point = w[4];
            root = w[3];
            return true;
        }
        return false;
    }
    static std::string pathOf(const std::vector<std::string>& cgroup, bool unified) {
        for (const auto& line : cgroup) {
            const auto first = line.find(':');
            const auto second = line.find(':', first + 1);
            if (first == std::string::npos || second == std::string::npos) continue;
            const std::string controllers = line.substr(first + 1, second - first - 1);
            if (unified ? (line.substr(0, first) == "0" && controllers.empty()) : hasOption(controllers, "cpu"))
                return line.substr(second + 1);
        }
        return {};
    }
    static std::filesystem::path folderOf(const std::string& point, const std::string& root, const std::string& path) {
        std::string inside = path;
        if (root != "/" && inside.rfind(root, 0) == 0) inside = inside.substr(root.size());
        return std::filesystem::path(point) / std::filesystem::path(inside).relative_path();
    }
    /// Groups of this prefix that a test process which died before it could remove its
    /// own left behind (the kernel removes only empty groups).
    void removeLeftovers(const std::filesystem::path& parent) const {
        const std::string prefix = m_name.substr(0, m_name.rfind('-') + 1);
        std::error_code ec;
        for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.rfind(prefix, 0) != 0) continue;
            const std::string digits = name.substr(prefix.size());
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
            if (::kill(static_cast<pid_t>(std::stol(digits)), 0) != 0 && errno == ESRCH) ::rmdir(it->path().c_str());
        }
    }
    bool enter(const std::filesystem::path& home, const std::filesystem::path& group, std::string& why) {
        if (!write(group / "cgroup.procs", std::to_string(::getpid()))) {
            std::error_code ec;
            std::filesystem::remove(group, ec);
            why = "the kernel refused to move this process into " + group.string();
            return false;
        }
        m_home = home;
        m_group = group;
        return true;
    }
    bool tryV1(double processors, const std::vector<std::string>& cgroup, const std::vector<std::string>& mounts,
               std::string& why) {
        std::string point, root;
        const std::string path = pathOf(cgroup, false);
        if (path.empty() || !mountOf(mounts, "cgroup", "cpu", point, root)) return false;
        const auto home = folderOf(point, root, path);
        removeLeftovers(home);
        const auto group = home / m_name;
        std::error_code ec;
        if (!std::filesystem::create_directory(group, ec)) {
            why = "cannot make " + group.string() + ": " + ec.message();
            return false;
        }
        const long period = 100000;
        if (!write(group / "cpu.cfs_period_us", std::to_string(period)) ||
            !write(group / "cpu.cfs_quota_us", std::to_string(static_cast<long>(processors * period)))) {
            std::filesystem::remove(group, ec);
            why = "the kernel refused the quota of " + group.string();
            return false;
        }
        return enter(home, group, why);
    }
    bool tryV2(double processors, const std::vector<std::string>& cgroup, const std::vector<std::string>& mounts,
               std::string& why) {
        std::string point, root;
        const std::string path = pathOf(cgroup, true);
        if (path.empty() || !mountOf(mounts, "cgroup2", "", point, root)) return false;
        const auto home = folderOf(point, root, path);
        const auto parent = home.has_relative_path() && home != std::filesystem::path(point) ? home.parent_path() : home;
        const auto controllers = lines(parent / "cgroup.subtree_control");
        const auto enabled = controllers.empty() ? std::vector<std::string>{} : words(controllers.front());
        if (std::find(enabled.begin(), enabled.end(), "cpu") == enabled.end() &&
            !write(parent / "cgroup.subtree_control", "+cpu")) {
            why = "the cpu controller is not enabled below " + parent.string();
            return false;
        }
        removeLeftovers(parent);
        const auto group = parent / m_name;
        std::error_code ec;
        if (!std::filesystem::create_directory(group, ec)) {
            why = "cannot make " + group.string() + ": " + ec.message();
            return false;
        }
        const long period = 100000;
        if (!write(group / "cpu.max", std::to_string(static_cast<long>(processors * period)) + " " +
                                          std::to_string(period))) {
            std::filesystem::remove(group, ec);
            why = "the kernel refused the quota of " + group.string();
            return false;
        }
        return enter(home, group, why);
    }

    std::string m_name;
    std::string m_reason;
    std::filesystem::path m_home;
    std::filesystem::path m_group;
};

}  // namespace ZelkorTest
