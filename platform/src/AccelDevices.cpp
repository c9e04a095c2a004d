/*
 * Lists the accelerator devices found in sysfs and the processes that have one open. Devices come
 * from class/accel in the order of their numbers; clients come from the descriptors open under
 * /dev/accel/, each reduced to a pid and its command name.
 */
#include "Platform/AccelDevices.hpp"

#include <algorithm>
#include <charconv>

#include "Platform/ProcessOpenFiles.hpp"
#include "SysfsRead.hpp"

namespace Platform {

namespace fs = std::filesystem;

std::vector<AccelDevice> readAccelDevices(const SystemRoots& roots) {
    std::vector<std::pair<unsigned, AccelDevice>> devices;
    std::error_code ec;
    for (fs::directory_iterator it(roots.sys / "class/accel", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        unsigned number = 0;
        if (!name.starts_with("accel") || name.size() == 5) continue;
        auto [ptr, error] = std::from_chars(name.data() + 5, name.data() + name.size(), number);
        // The digits must reach the end of the name: "accel0" passes, "accel0x" does not.
        if (error != std::errc{} || ptr != name.data() + name.size()) continue;
        AccelDevice device;
        device.name = name;
        // Separate from ec, so a missing driver link leaves the name empty without ending the
        // loop.
        std::error_code linkError;
        device.driver = fs::read_symlink(it->path() / "device/driver", linkError).filename().string();
        device.busyMicros = SysfsRead::unsignedValue(it->path() / "device/npu_busy_time_us");
        devices.emplace_back(number, std::move(device));
    }
    std::sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<AccelDevice> result;
    for (auto& [number, device] : devices) result.push_back(std::move(device));
    return result;
}

std::vector<AccelClient> readAccelClients(const SystemRoots& roots) {
    std::vector<AccelClient> clients;
    for (const OpenFile& file : readOpenFilesUnder("/dev/accel/", roots)) {
        // Compares neighbours only: a pid is listed once as long as its files come in a row.
        if (!clients.empty() && clients.back().pid == file.pid) continue;
        clients.push_back({file.pid, readProcessComm(file.pid, roots)});
    }
    return clients;
}

}  // namespace Platform
