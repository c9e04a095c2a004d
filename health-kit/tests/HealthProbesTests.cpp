/*
 * Runs the disk, security, zombie and thermal probes against scripted command answers and fixture
 * trees used as the proc, sys and etc roots, then collects once from the real machine. A test
 * fills a HealthProbeOptions with a FakeRunner callback, a set of roots or both, calls one probe
 * and compares the result, in the disk tests also the recorded commands. The callback points back
 * into its FakeRunner, so the runner has to live as long as the options are used. Fixture paths
 * are relative, so the tests depend on the working directory.
 */
#include <gtest/gtest.h>

#include <Platform/AtomicFile.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "HealthKit/HealthProbes.hpp"
#include "HealthKit/HealthRules.hpp"

namespace {

using namespace HealthKit;
using CommandKit::CommandResult;

// A file that cannot be read becomes an empty string, which a probe sees as a command that printed
// nothing.
std::string fixture(const std::string& name) {
    return Platform::readFile("fixtures/checkup/" + name).value_or("");
}

Platform::SystemRoots machine(const std::string& name) {
    const auto base = std::filesystem::absolute("fixtures/checkup/" + name);
    return {base / "proc", base / "sys", base / "etc"};
}

// Despite the name it also builds failures, through a nonzero code. Flags such as timedOut keep
// their defaults, and tests set them on the returned value.
CommandResult ok(std::string out, std::int32_t code = 0) {
    CommandResult r;
    r.stdoutText = std::move(out);
    r.exitCode = code;
    return r;
}

/// Answers commands from a table by their last argument and records every call.
struct FakeRunner {
    // Called without the lock held, so an answer must tolerate concurrent calls. Set it before the
    // probe runs.
    std::function<CommandResult(const std::string& exe, const std::vector<std::string>& args)> answer;
    // Each entry is the executable followed by its arguments, so call[0] is the program and
    // call.back() the last argument, which for smartctl is the device.
    std::vector<std::vector<std::string>> calls;
    std::mutex mutex;

    // The closure captures this, so the runner must stay in place while a probe can still call it.
    // Besides recording, it checks the contract for each command: an absolute path, the common
    // time limit, a positive output limit and the C locale, which keeps the output parsable on a
    // translated system.
    CommandRun run() {
        return [this](const std::string& exe, const std::vector<std::string>& args, double timeout,
                      std::int64_t limit, const std::optional<CommandKit::Environment>& env) {
            EXPECT_TRUE(exe.starts_with("/")) << exe;
            EXPECT_EQ(timeout, probeTimeout);
            EXPECT_GT(limit, 0);
            // The optional is tested first, so a missing environment fails the expectation instead
            // of being dereferenced.
            EXPECT_TRUE(env && env->at("LC_ALL") == "C");
            std::vector<std::string> call{exe};
            call.insert(call.end(), args.begin(), args.end());
            {
                // The inner scope releases the lock before the answer is computed, so slow answers
                // do not hold up other threads.
                std::lock_guard lock(mutex);
                calls.push_back(call);
            }
            return answer(exe, args);
        };
    }
};

// Names run from sda upwards, so lsblkOf(2) lists sda and sdb. The count must stay at 26 or below,
// or the letter leaves the alphabet.
std::string lsblkOf(int count) {
    std::string json = "{\"blockdevices\":[";
    for (int i = 0; i < count; ++i) {
        if (i) json += ",";
        json += "{\"name\":\"sd" + std::string(1, static_cast<char>('a' + i)) + "\",\"type\":\"disk\",\"model\":\"M\"}";
    }
    return json + "]}";
}

// Twelve entries are listed, ten are valid, eight are queried and four are reported. Each step
// drops disks for a different reason, so the two lists checked at the end show where a disk was
// lost.
TEST(HealthProbes, DisksAreBoundedValidatedAndSurviveFailures) {
    // A sysfs with ten disks, one of them named so that it must never reach smartctl.
    const auto root = std::filesystem::temp_directory_path() / ("health-probe-" + std::to_string(::getpid()));
    // Creates sda to sdj. The path-like name and sdz come only from the lsblk answer, so neither
    // has a directory here.
    for (char c = 'a'; c < 'a' + 10; ++c) std::filesystem::create_directories(root / "sys/block" / (std::string("sd") + c));
    FakeRunner fake;
    fake.answer = [](const std::string& exe, const std::vector<std::string>& args) {
        if (exe.ends_with("lsblk")) {
            std::string json = lsblkOf(10);
            // The two bad entries go in front of the good ones. If they were counted towards the
            // limit of eight before validation, sdg and sdh would no longer be queried.
            json.insert(json.find('[') + 1, R"({"name":"../sda","type":"disk"},{"name":"sdz","type":"disk"},)");
            return ok(json);
        }
        const std::string& dev = args.back();
        CommandResult r = ok(fixture("smartctl-nvme.json"));
        // sdb and sdd keep the healthy fixture text, so only the timeout and truncation flags can
        // be the reason they are dropped.
        if (dev == "/dev/sdb") r.timedOut = true;
        if (dev == "/dev/sdc") r = ok("", 2);  // cannot open the device
        if (dev == "/dev/sdd") r.outputTruncated = true;
        // smartctl's exit status is a bit mask, and 8 reports a failing disk rather than a failed
        // command. The output must still be used, or the disk that matters most would vanish from
        // the result.
        if (dev == "/dev/sde") r = ok(fixture("smartctl-ata-failing.json"), 8);
        // Exit code 0 and no truncation flag, but the JSON breaks off, so only the parser can
        // reject it.
        if (dev == "/dev/sdf") r = ok("{\"model_name\":\"cut", 0);
        return r;
    };
    HealthProbeOptions options;
    options.run = fake.run();
    options.roots = {root / "proc", root / "sys", root / "etc"};
    const auto disks = probeDisks(options);
    std::filesystem::remove_all(root);

    std::vector<std::string> asked;
    for (const auto& call : fake.calls) {
        if (call[0].ends_with("smartctl")) asked.push_back(call.back());
    }
    // The comparison is ordered, so the smartctl calls must also be recorded in device order.
    EXPECT_EQ(asked, (std::vector<std::string>{"/dev/sda", "/dev/sdb", "/dev/sdc", "/dev/sdd", "/dev/sde", "/dev/sdf",
                                               "/dev/sdg", "/dev/sdh"}))
        << "only the first eight valid disks; \"../sda\" and a name missing from /sys/block never become arguments";
    std::vector<std::string> got;
    for (const auto& d : disks) got.push_back(d.device + ":" + d.smartStatus);
    // sdb, sdc, sdd and sdf drop out without disturbing their neighbours, and the remaining disks
    // keep their order.
    EXPECT_EQ(got, (std::vector<std::string>{"sda:Verified", "sde:Failing", "sdg:Verified", "sdh:Verified"}));
}

// Covers a failed command, a timeout that still delivered a valid two-disk list, and a valid but
// empty list. One recorded call means that no smartctl run follows.
TEST(HealthProbes, DiskListFailureGivesNoDisks) {
    CommandResult timedOut = ok(lsblkOf(2));
    timedOut.timedOut = true;
    for (const CommandResult& failure : {ok("", 1), timedOut, ok("{\"blockdevices\":[]}")}) {
        FakeRunner fake;
        fake.answer = [&](const std::string&, const std::vector<std::string>&) { return failure; };
        HealthProbeOptions options;
        options.run = fake.run();
        options.roots = machine("laptop");
        EXPECT_TRUE(probeDisks(options).empty());
        EXPECT_EQ(fake.calls.size(), 1u);
    }
}

TEST(HealthProbes, SecurityOnAFixtureLaptop) {
    FakeRunner fake;
    fake.answer = [](const std::string& exe, const std::vector<std::string>&) {
        if (exe.ends_with("nft")) return ok(fixture("nft-ruleset.txt"));
        // systemctl prints one line per queried unit and exits with 3 when none is active. With
        // all services inactive, the firewall verdict below can only come from the ruleset.
        return ok("inactive\ninactive\ninactive\n", 3);
    };
    HealthProbeOptions options;
    options.run = fake.run();
    options.roots = machine("laptop");
    options.privileged = true;
    const SecurityState state = probeSecurity(options);
    EXPECT_EQ(state.systemIntegrityProtection, true);
    EXPECT_EQ(state.fileVault, true) << "/ is LVM over dm-crypt";
    EXPECT_EQ(state.gatekeeper, true) << "AppArmor is enabled";
    EXPECT_EQ(state.firewall, true);
    EXPECT_TRUE(state.reasons.empty());
}

TEST(HealthProbes, SecurityUndeterminedOnABiosVirtualMachineSaysWhy) {
    struct Case {
        const char* name;
        bool privileged;
        // One line per service, in the order ufw, firewalld, nftables: "inactive, active,
        // inactive" expects a reason that names firewalld.
        CommandResult systemctl;
        CommandResult nft;
        // Empty means undetermined, which is different from false, a firewall known to be off.
        std::optional<bool> firewall;
        // A word the reason for an undetermined verdict holds.
        const char* says;
    };
    CommandResult noSystemd = ok("", 1);
    noSystemd.stderrText = "System has not been booted with systemd as init system (PID 1). Can't operate.\n";
    CommandResult timedOut = ok("");
    timedOut.timedOut = true;
    // A refused read differs from an empty ruleset read successfully: the first leaves the verdict
    // open, the second means the firewall is off.
    CommandResult refused = ok("", 1);
    refused.stderrText = "Error: Could not process rule: Operation not permitted\n";
    // A service that is active says nothing of the rules in effect: only the ruleset
    // does, so where it cannot be read the verdict is not given, and the reason names the
    // service.
    const Case cases[] = {
        {"user, ufw active", false, ok("active\ninactive\ninactive\n"), ok(""), std::nullopt, "ufw"},
        {"user, none active", false, ok("inactive\ninactive\ninactive\n", 3), ok(""), std::nullopt, "root"},
        {"user, no systemd", false, noSystemd, ok(""), std::nullopt, "systemd"},
        {"root, accepting ruleset, none active", true, ok("inactive\ninactive\ninactive\n", 3),
         ok(fixture("nft-accept-all.txt")), false, nullptr},
        {"root, accepting ruleset, no systemd", true, noSystemd, ok(fixture("nft-accept-all.txt")), false, nullptr},
        {"root, empty ruleset, no systemd", true, noSystemd, ok(""), false, nullptr},
        {"root, nft times out, no systemd", true, noSystemd, timedOut, std::nullopt, "ruleset"},
        // The ruleset the kernel holds decides over a service that loaded an accepting one.
        {"root, accepting ruleset, nftables active", true, ok("inactive\ninactive\nactive\n"),
         ok(fixture("nft-accept-all.txt")), false, nullptr},
        {"root, accepting ruleset, ufw active", true, ok("active\ninactive\ninactive\n"),
         ok(fixture("nft-accept-all.txt")), false, nullptr},
        {"root, nft refused, ufw active", true, ok("active\ninactive\ninactive\n"), refused, std::nullopt, "ufw"},
        {"root, nft refused, none active", true, ok("inactive\ninactive\ninactive\n", 3), refused, std::nullopt,
         "cannot be read"},
        {"user, only nftables active", false, ok("inactive\ninactive\nactive\n"), ok(""), std::nullopt, "nftables"},
        {"user, firewalld active", false, ok("inactive\nactive\ninactive\n"), ok(""), std::nullopt, "firewalld"},
    };
    for (const Case& c : cases) {
        FakeRunner fake;
        fake.answer = [&](const std::string& exe, const std::vector<std::string>&) {
            return exe.ends_with("nft") ? c.nft : c.systemctl;
        };
        HealthProbeOptions options;
        options.run = fake.run();
        options.roots = machine("bios-vm");
        options.privileged = c.privileged;
        const SecurityState state = probeSecurity(options);
        EXPECT_EQ(state.firewall, c.firewall) << c.name;
        // Checks both directions: an undetermined verdict has a reason, and a determined one has
        // none.
        EXPECT_EQ(state.reasons.contains(SecuritySetting::firewall), !c.firewall.has_value()) << c.name;
        // The lookup is guarded because at() throws on a missing key, and the line above has
        // already reported that failure.
        if (c.says && state.reasons.contains(SecuritySetting::firewall)) {
            const BaseKit::Sentence& reason = state.reasons.at(SecuritySetting::firewall);
            EXPECT_NE(reason.english().find(c.says), std::string::npos) << c.name << ": " << reason.english();
        }
        // On an optional this tests for a missing value, so the flag is undetermined. The
        // gatekeeper check below compares with false instead, which demands a definite "off".
        EXPECT_FALSE(state.systemIntegrityProtection) << c.name;
        EXPECT_NE(state.reasons.at(SecuritySetting::systemIntegrityProtection).english().find("BIOS"), std::string::npos);
        EXPECT_FALSE(state.fileVault);
        EXPECT_NE(state.reasons.at(SecuritySetting::fileVault).english().find("overlay"), std::string::npos);
        EXPECT_EQ(state.gatekeeper, false) << "neither AppArmor nor SELinux is in this kernel";
    }
}

TEST(HealthProbes, ZombiesAndThermalFromFixtures) {
    HealthProbeOptions options;
    options.roots = machine("laptop");
    EXPECT_EQ(probeZombies(options), (std::vector<std::string>{"PID 456 (parent 455)"}))
        << "pid 123 only names itself \") Z (\"";
    // Replaces the default English wording. The views are copied into strings because they cannot
    // be concatenated directly.
    options.zombieText = [](std::string_view pid, std::string_view ppid) {
        return "进程 " + std::string(pid) + "（父进程 " + std::string(ppid) + "）";
    };
    EXPECT_EQ(probeZombies(options), (std::vector<std::string>{"进程 456（父进程 455）"}));
    EXPECT_EQ(probeThermal(machine("laptop")), ThermalLevel::fair);
    // Without a thermal reading the result is empty, not nominal, so a missing sensor is not
    // mistaken for a cool machine.
    EXPECT_EQ(probeThermal(machine("bios-vm")), std::nullopt);
}

// The real machine: every probe must come back within its bounds, and every security
// flag it cannot determine must say why.
TEST(HealthProbes, LiveCheckupCompletesAndExplainsUndeterminedFlags) {
    // The steady clock keeps a wall clock adjustment during the run out of the measured time.
    const auto start = std::chrono::steady_clock::now();
    const HealthInput input = collectHealthInput(55.0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("live check-up: %.3f s, %zu volumes, %zu disks, %zu zombies\n", seconds, input.volumes.size(),
                input.disks.size(), input.zombieProcessNames.size());
    EXPECT_EQ(input.hottestCelsius, 55.0);
    EXPECT_GE(input.logicalCores, 1);
    // Asserted rather than expected, because the loop below dereferences it.
    ASSERT_TRUE(input.security);
    for (SecuritySetting setting : allSecuritySettings) {
        const auto state = input.security->state(setting);
        if (state) {
            std::printf("  %s: %s\n", std::string(rawValue(setting)).c_str(), *state ? "on" : "off");
        } else {
            ASSERT_TRUE(input.security->reasons.contains(setting)) << rawValue(setting);
            std::printf("  %s: undetermined: %s\n", std::string(rawValue(setting)).c_str(),
                        input.security->reasons.at(setting).english().c_str());
        }
    }
    bool rootVolume = false;
    for (const auto& v : input.volumes) rootVolume = rootVolume || v.mount == "/";
    EXPECT_TRUE(rootVolume);
    EXPECT_FALSE(HealthRules::evaluate(input).empty());
}

}  // namespace
