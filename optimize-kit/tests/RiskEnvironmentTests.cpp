/*
 * Checks how RiskEnvironment::probe sorts mounts, power, network and Bluetooth into active and
 * unknown risks, and how an unknown risk changes a planner decision. calmSources writes small proc
 * and sys trees into a temporary folder, which a test can edit and probe again. Bluetooth is
 * answered over a real message bus: PrivateBus starts a daemon, and FakeBluez joins it as
 * org.bluez and serves its objects from a thread. The bus must outlive each fake, and the fake
 * must be ready before the probe asks.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <charconv>
#include <deque>
#include <thread>

#include "CommandKit/CommandRunner.hpp"
#include "OptimizeKit/OptimizePlanner.hpp"
#include "OptimizeKit/OptimizeTasks.hpp"
#include "OptimizeKit/RiskEnvironment.hpp"
#include "OptimizeTestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using namespace OptimizeKit;
using OptimizeTest::TempDir;
using OptimizeTest::writeText;

/// A private message bus started for one test and stopped by its pid.
class PrivateBus {
  public:
    PrivateBus() {
        const fs::path socket = m_dir / "bus";
        writeText(m_dir / "bus.conf",
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>session</type><listen>unix:path=" +
                      socket.string() +
                      "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                      "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                      "<allow own=\"*\"/></policy></busconfig>\n");
        const auto result = CommandKit::CommandRunner::run(
            "/usr/bin/dbus-daemon",
            {"--config-file=" + (m_dir / "bus.conf").string(), "--fork", "--print-pid=1"}, 10.0, 4096);
        const auto text = result.trimmedStdout();
        // The daemon's pid arrives on standard output. from_chars leaves m_pid at 0 when the text
        // does not begin with a number, so a failed start makes started() false.
        std::from_chars(text.data(), text.data() + text.size(), m_pid);
        address = "unix:path=" + socket.string();
    }
    ~PrivateBus() {
        // A pid of 0 would signal the test's own process group, so a bus that did not start must
        // not be signalled.
        if (m_pid > 0) ::kill(m_pid, SIGTERM);
    }
    bool started() const { return m_pid > 0; }
    std::string address;

  private:
    TempDir m_dir;
    pid_t m_pid = 0;
};

/// Just enough of BlueZ: an object manager at "/" and one Device1 per entry.
class FakeBluez {
  public:
    // Registers every object before the thread starts, so no request meets a half-built tree. If
    // connecting or claiming the name fails, it returns early: ready() stays false and no thread
    // runs.
    FakeBluez(const std::string& address, std::deque<int> connected) : m_connected(std::move(connected)) {
        sd_bus_new(&m_bus);
        sd_bus_set_address(m_bus, address.c_str());
        sd_bus_set_bus_client(m_bus, 1);
        if (sd_bus_start(m_bus) < 0 || sd_bus_request_name(m_bus, "org.bluez", 0) < 0) {
            return;
        }
        sd_bus_add_object_manager(m_bus, nullptr, "/");
        sd_bus_add_object_vtable(m_bus, nullptr, "/org/bluez/hci0", "org.bluez.Adapter1", kAdapterVtable,
                                 &m_powered);
        for (std::size_t i = 0; i < m_connected.size(); ++i) {
            const std::string path = "/org/bluez/hci0/dev_00_11_22_33_44_0" + std::to_string(i);
            // sd-bus keeps this pointer and reads the value through it at each request, so the
            // elements must not move; m_connected is not resized after construction.
            sd_bus_add_object_vtable(m_bus, nullptr, path.c_str(), "org.bluez.Device1", kDeviceVtable,
                                     &m_connected[i]);
        }
        m_ready = true;
        m_loop = std::thread([this] {
            while (!m_stop) {
                // A positive result means more may be queued, so waiting starts once the queue is
                // empty. The wait lasts at most 50 ms, which bounds how late m_stop is noticed.
                if (sd_bus_process(m_bus, nullptr) > 0) continue;
                sd_bus_wait(m_bus, 50'000);
            }
        });
    }
    ~FakeBluez() {
        m_stop = true;
        // sd-bus connections are not thread-safe, so the loop must have ended before this thread
        // closes the bus.
        if (m_loop.joinable()) m_loop.join();
        sd_bus_flush_close_unref(m_bus);
    }
    bool ready() const { return m_ready; }

  private:
    static const sd_bus_vtable kDeviceVtable[];
    static const sd_bus_vtable kAdapterVtable[];
    sd_bus* m_bus = nullptr;
    std::deque<int> m_connected;
    int m_powered = 1;
    bool m_ready = false;
    std::atomic<bool> m_stop{false};
    std::thread m_loop;
};

// Without a getter, sd-bus reads the property directly from the userdata pointer plus the offset,
// here 0. It reads a D-Bus boolean as an int, so the values are stored as int, not bool.
const sd_bus_vtable FakeBluez::kDeviceVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Connected", "b", nullptr, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};
const sd_bus_vtable FakeBluez::kAdapterVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Powered", "b", nullptr, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

// Describes a machine without risks: one root mount, mains power online, one interface and no
// routes. The sources hold paths rather than contents, so files may be rewritten between probes,
// and `dir` must outlive them.
RiskProbeSources calmSources(const TempDir& dir, const std::string& busAddress) {
    RiskProbeSources sources;
    sources.roots.proc = dir / "proc";
    sources.roots.sys = dir / "sys";
    sources.bluetoothBusAddress = busAddress;
    sources.interfacesWithAddress = [] { return std::set<std::string>{"eth0"}; };
    writeText(dir / "proc/self/mountinfo", "27 1 254:0 / / rw - ext4 /dev/vda rw\n");
    writeText(dir / "sys/class/power_supply/AC/type", "Mains\n");
    writeText(dir / "sys/class/power_supply/AC/online", "1\n");
    writeText(dir / "sys/class/power_supply/BAT0/type", "Battery\n");
    writeText(dir / "sys/class/power_supply/BAT0/status", "Charging\n");
    writeText(dir / "sys/class/net/eth0/flags", "0x1003\n");
    writeText(dir / "proc/net/route", "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n");
    return sources;
}

TEST(OptimizeRiskProbe, CombinesTheChecksAndMarksAnUnreachableBusUnknown) {
    TempDir dir;
    // Nothing listens at this path, so the Bluetooth check gets no answer and counts as unknown,
    // unlike a bus that answers but has no BlueZ.
    auto sources = calmSources(dir, "unix:path=" + (dir / "no-bus").string());
    const auto calm = RiskEnvironment::probe(sources);
    EXPECT_TRUE(calm.active.empty());
    EXPECT_EQ(calm.unknown, (std::set<OptimizeRisk>{OptimizeRisk::bluetoothInUse}));

    writeText(dir / "proc/self/mountinfo",
              "27 1 254:0 / / rw - ext4 /dev/vda rw\n60 27 0:70 / /media/ann/USB rw - vfat /dev/sdb1 rw\n");
    writeText(dir / "sys/class/power_supply/AC/online", "0\n");
    writeText(dir / "sys/class/net/tun0/flags", "0x1091\n");
    writeText(dir / "sys/class/net/tun0/tun_flags", "0x1001\n");
    sources.interfacesWithAddress = [] { return std::set<std::string>{"eth0", "tun0"}; };
    const auto risky = RiskEnvironment::probe(sources);
    EXPECT_EQ(risky.active, (std::set<OptimizeRisk>{OptimizeRisk::externalDisk, OptimizeRisk::onBattery,
                                                    OptimizeRisk::vpnActive}));

    // Unreadable trees leave their risks out; the probe still answers.
    sources.roots.proc = dir / "missing-proc";
    sources.roots.sys = dir / "missing-sys";
    EXPECT_TRUE(RiskEnvironment::probe(sources).active.empty());
}

// The unknown risks are the second constructor argument. The `true` in the expected decision marks
// a skip for an unknown risk, and the else branch ensures that no unrelated task is blocked by it.
TEST(OptimizeRiskProbe, UnknownBluetoothForbidsTheBluetoothReset) {
    const RiskEnvironment env({}, {OptimizeRisk::bluetoothInUse});
    for (const auto& task : OptimizeTasks::all()) {
        const auto decision = OptimizePlanner::decide(task, env);
        if (task.id == "reset-bluetooth") {
            EXPECT_EQ(decision, OptimizeDecision::skipped(OptimizeRisk::bluetoothInUse, true));
        } else {
            EXPECT_NE(decision.kind, OptimizeDecision::Kind::skipped) << task.id;
        }
    }
}

TEST(OptimizeRiskProbe, AsksBluezOnTheBus) {
    PrivateBus bus;
    if (!bus.started()) GTEST_SKIP() << "dbus-daemon could not be started";
    TempDir dir;
    const auto sources = calmSources(dir, bus.address);

    // A bus without BlueZ: no Bluetooth stack, nothing in use.
    auto env = RiskEnvironment::probe(sources);
    EXPECT_TRUE(env.active.empty());
    EXPECT_TRUE(env.unknown.empty());

    {
        // The scope closes this fake before the next one starts, because org.bluez has one owner
        // at a time and a request without flags fails while the name is taken.
        FakeBluez bluez(bus.address, {0, 0});
        ASSERT_TRUE(bluez.ready());
        env = RiskEnvironment::probe(sources);
        EXPECT_TRUE(env.active.empty());
        EXPECT_TRUE(env.unknown.empty());
    }
    {
        FakeBluez bluez(bus.address, {0, 1});
        ASSERT_TRUE(bluez.ready());
        env = RiskEnvironment::probe(sources);
        EXPECT_EQ(env.active, (std::set<OptimizeRisk>{OptimizeRisk::bluetoothInUse}));
    }
}

}  // namespace
