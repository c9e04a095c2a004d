/*
 * Lists the accelerators under the sysfs accel class with their busy time, and finds the processes
 * that hold an accel node open. AccelDeviceReader keeps the listing and its counter files between
 * reads, so a normal read only refreshes the counters. It lists again when relistInterval has
 * passed or when a device seems to have gone. readAccelDevices makes a new reader for one read and
 * so lists each time.
 */
#include "Platform/AccelDevices.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "Platform/ProcessOpenFiles.hpp"
#include "SysfsRead.hpp"

namespace Platform {

namespace fs = std::filesystem;

std::vector<AccelDevice> readAccelDevices(const SystemRoots& roots) { return AccelDeviceReader(roots).read(); }

AccelDeviceReader::AccelDeviceReader(SystemRoots roots, std::function<Clock::time_point()> now)
    : m_roots(std::move(roots)), m_now(std::move(now)) {}

void AccelDeviceReader::list() {
    m_listedAt = m_now();
    m_devices.clear();
    std::vector<std::pair<unsigned, Listed>> devices;
    std::error_code ec;
    for (fs::directory_iterator it(m_roots.sys / "class/accel", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        unsigned number = 0;
        // "accel" is five characters, and what follows must be digits to the end: "accel12" gives
        // 12, while "accel" and "accel0x" are passed over.
        if (!name.starts_with("accel") || name.size() == 5) continue;
        auto [ptr, error] = std::from_chars(name.data() + 5, name.data() + name.size(), number);
        if (error != std::errc{} || ptr != name.data() + name.size()) continue;
        Listed listed;
        listed.device.name = name;
        listed.entry = it->path().string();
        std::error_code linkError;
        listed.device.driver = fs::read_symlink(it->path() / "device/driver", linkError).filename().string();
        listed.busy = KeptFile((it->path() / "device/npu_busy_time_us").string());
        devices.emplace_back(number, std::move(listed));
    }
    // Sorting by the parsed number keeps accel2 ahead of accel10, which directory or name order
    // would not.
    std::sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [number, listed] : devices) m_devices.push_back(std::move(listed));
}

bool AccelDeviceReader::readCounters(std::vector<AccelDevice>& devices) {
    bool lost = false;
    devices.clear();
    for (Listed& listed : m_devices) {
        AccelDevice device = listed.device;
        device.busyMicros = listed.busy.readUnsigned();
        // Only a counter that read last time and fails now counts as lost. A device that never
        // gave one is judged by its sysfs entry instead.
        lost = lost || (listed.device.busyMicros && !device.busyMicros);
        if (!device.busyMicros && ::access(listed.entry.c_str(), F_OK) != 0) lost = true;
        listed.device.busyMicros = device.busyMicros;
        devices.push_back(std::move(device));
    }
    return !lost;
}

std::vector<AccelDevice> AccelDeviceReader::read() {
    if (!m_listedAt || m_now() - *m_listedAt >= relistInterval) list();
    std::vector<AccelDevice> devices;
    if (readCounters(devices)) return devices;
    // A counter that read before failed: the device may be gone.
    list();
    // The result is ignored here, so a device that vanishes again cannot cause an endless round of
    // listing.
    readCounters(devices);
    return devices;
}

std::vector<AccelClient> readAccelClients(const SystemRoots& roots) {
    std::vector<AccelClient> clients;
    for (const OpenFile& file : readOpenFilesUnder("/dev/accel/", roots)) {
        // This compares with the last client only, so it merges a process's files when they come
        // one after another.
        if (!clients.empty() && clients.back().pid == file.pid) continue;
        clients.push_back({file.pid, readProcessComm(file.pid, roots)});
    }
    return clients;
}

}  // namespace Platform
