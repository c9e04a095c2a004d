#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/SystemRoots.hpp"

namespace TestSupport {

/// A throw-away machine: a /sys and a /proc tree under one temporary folder, with
/// a clock that the test moves by hand.
class FixtureMachine {
public:
    FixtureMachine() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mon2-machine-XXXXXX").string();
        m_root = ::mkdtemp(pattern.data());
        std::filesystem::create_directories(m_root / "sys/class");
        std::filesystem::create_directories(m_root / "proc");
    }
    ~FixtureMachine() {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    FixtureMachine(const FixtureMachine&) = delete;
    FixtureMachine& operator=(const FixtureMachine&) = delete;

    Platform::SystemRoots roots() const { return {m_root / "proc", m_root / "sys", m_root / "etc"}; }
    std::filesystem::path sys() const { return m_root / "sys"; }
    std::filesystem::path proc() const { return m_root / "proc"; }

    /// Writes a file below the machine's root ("sys/class/hwmon/hwmon0/name").
    void write(const std::string& relative, const std::string& contents) {
        std::filesystem::create_directories((m_root / relative).parent_path());
        std::ofstream(m_root / relative, std::ios::binary | std::ios::trunc) << contents;
    }
    void link(const std::string& relative, const std::string& target) {
        std::filesystem::create_directories((m_root / relative).parent_path());
        std::filesystem::remove(m_root / relative);
        std::filesystem::create_symlink(target, m_root / relative);
    }
    void mkdir(const std::string& relative) { std::filesystem::create_directories(m_root / relative); }
    void remove(const std::string& relative) { std::filesystem::remove_all(m_root / relative); }

    /// A hwmon chip with its name; `files` are name/content pairs.
    void hwmon(int n, const std::string& name, std::initializer_list<std::pair<std::string, std::string>> files) {
        const std::string chip = "sys/class/hwmon/hwmon" + std::to_string(n) + "/";
        write(chip + "name", name + "\n");
        for (const auto& [file, content] : files) write(chip + file, content + "\n");
    }

    /// A process holding `target` open as descriptor `fd`, with an fdinfo text.
    void openFile(int pid, int fd, const std::string& target, const std::string& comm, const std::string& fdinfo = "") {
        const std::string folder = "proc/" + std::to_string(pid) + "/";
        write(folder + "stat", std::to_string(pid) + " (" + comm + ") S 1 1 1 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 100 0 0\n");
        link(folder + "fd/" + std::to_string(fd), target);
        write(folder + "fdinfo/" + std::to_string(fd), fdinfo);
    }

    using Clock = std::chrono::steady_clock;
    Clock::time_point now() const { return m_now; }
    void advance(std::chrono::milliseconds by) { m_now += by; }
    std::function<Clock::time_point()> clock() {
        return [this] { return m_now; };
    }

private:
    std::filesystem::path m_root;
    Clock::time_point m_now = Clock::time_point(std::chrono::hours(100));
};

/// A ThinkPad-like Intel laptop: ACPI, EC, coretemp, NVMe and Wi-Fi sensors, one
/// fan, RAPL package and uncore counters, a discharging battery, an i915 GPU with
/// one client, and an NPU with a busy-time counter.
inline void buildLaptop(FixtureMachine& m) {
    m.hwmon(0, "acpitz", {{"temp1_input", "45000"}});
    m.hwmon(1, "thinkpad", {{"fan1_input", "2400"}, {"temp1_input", "48000"}});
    m.hwmon(2, "coretemp", {{"temp1_input", "52000"}, {"temp1_label", "Package id 0"}, {"temp2_input", "50000"},
                            {"temp10_input", "49000"}});
    m.hwmon(3, "nvme", {{"temp1_input", "38850"}});
    m.hwmon(4, "iwlwifi_1", {{"temp1_input", "41000"}});
    m.hwmon(5, "BAT0", {{"in0_input", "12000"}});
    m.write("sys/class/powercap/intel-rapl:0/name", "package-0\n");
    m.write("sys/class/powercap/intel-rapl:0/energy_uj", "1000000\n");
    m.write("sys/class/powercap/intel-rapl:0/max_energy_range_uj", "20000000\n");
    m.write("sys/class/powercap/intel-rapl:0:1/name", "uncore\n");
    m.write("sys/class/powercap/intel-rapl:0:1/energy_uj", "500000\n");
    m.write("sys/class/power_supply/AC/type", "Mains\n");
    m.write("sys/class/power_supply/AC/online", "0\n");
    m.write("sys/class/power_supply/BAT0/type", "Battery\n");
    m.write("sys/class/power_supply/BAT0/status", "Discharging\n");
    m.write("sys/class/power_supply/BAT0/power_now", "9500000\n");

    m.mkdir("sys/devices/pci0000:00/0000:00:02.0");
    m.mkdir("sys/bus/pci/drivers/i915");
    m.link("sys/devices/pci0000:00/0000:00:02.0/driver", "../../../bus/pci/drivers/i915");
    m.link("sys/class/drm/card1/device", "../../../devices/pci0000:00/0000:00:02.0");
    m.mkdir("sys/class/drm/card1-eDP-1");
    m.openFile(2001, 7, "/dev/dri/renderD128", "gnome-shell",
               "pos:\t0\nflags:\t02100002\ndrm-driver:\ti915\ndrm-pdev:\t0000:00:02.0\ndrm-client-id:\t7\n"
               "drm-engine-render:\t1000000000 ns\ndrm-engine-video:\t0 ns\n");
    m.openFile(2001, 8, "/dev/dri/renderD128", "gnome-shell",  // same client through a second descriptor
               "drm-driver:\ti915\ndrm-pdev:\t0000:00:02.0\ndrm-client-id:\t7\ndrm-engine-render:\t1000000000 ns\n");

    m.mkdir("sys/devices/pci0000:00/0000:00:0b.0");
    m.mkdir("sys/bus/pci/drivers/intel_vpu");
    m.link("sys/devices/pci0000:00/0000:00:0b.0/driver", "../../../bus/pci/drivers/intel_vpu");
    m.write("sys/devices/pci0000:00/0000:00:0b.0/npu_busy_time_us", "2000000\n");
    m.link("sys/class/accel/accel0/device", "../../../devices/pci0000:00/0000:00:0b.0");
}

/// An AMD desktop without battery, whose RAPL counters only root may read: zenpower
/// for CPU temperature and power, an amdgpu card with its own fan, a Super-I/O chip
/// with two fans, NVMe and DDR5 sensors, and an XDNA accelerator held by one process.
inline void buildDesktop(FixtureMachine& m) {
    m.hwmon(0, "zenpower", {{"temp1_input", "61250"}, {"power1_input", "45000000"}, {"power2_input", "15000000"}});
    m.hwmon(1, "amdgpu", {{"temp1_input", "48000"}, {"temp2_input", "50000"}, {"fan1_input", "800"},
                          {"power1_average", "35000000"}});
    m.hwmon(2, "nct6775", {{"fan1_input", "900"}, {"fan2_input", "1100"}, {"temp1_input", "33000"}});
    m.hwmon(3, "nvme", {{"temp1_input", "40000"}});
    m.hwmon(4, "spd5118", {{"temp1_input", "42000"}});
    m.write("sys/class/powercap/intel-rapl:0/name", "package-0\n");
    m.mkdir("sys/class/powercap/intel-rapl:0/energy_uj");  // a folder reads like a refused file

    m.mkdir("sys/devices/pci0000:00/0000:03:00.0");
    m.mkdir("sys/bus/pci/drivers/amdgpu");
    m.link("sys/devices/pci0000:00/0000:03:00.0/driver", "../../../bus/pci/drivers/amdgpu");
    m.write("sys/devices/pci0000:00/0000:03:00.0/gpu_busy_percent", "37\n");
    m.write("sys/devices/pci0000:00/0000:03:00.0/mem_info_vram_used", "1073741824\n");
    m.write("sys/devices/pci0000:00/0000:03:00.0/mem_info_gtt_used", "52428800\n");
    m.link("sys/class/drm/card0/device", "../../../devices/pci0000:00/0000:03:00.0");
    m.mkdir("sys/class/drm/card0-DP-1");

    m.mkdir("sys/devices/pci0000:00/0000:c4:00.1");
    m.mkdir("sys/bus/pci/drivers/amdxdna");
    m.link("sys/devices/pci0000:00/0000:c4:00.1/driver", "../../../bus/pci/drivers/amdxdna");
    m.link("sys/class/accel/accel0/device", "../../../devices/pci0000:00/0000:c4:00.1");
    m.openFile(4242, 3, "/dev/accel/accel0", "llama-server");
    m.openFile(4242, 4, "/dev/accel/accel0", "llama-server");
}

}  // namespace TestSupport
