// Lists this machine's /sys/class/hwmon chips to compare with the live bridge.
// The sensor names of this machine: every temperature key the controller bridge
// offers is named after the hwmon chip and input it reads, as sysfs itself and, when
// lm-sensors is installed, `sensors -u` tell them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "CommandKit/CommandRunner.hpp"
#include "Platform/SensorSmcBridge.hpp"
#include "MonitorKit/SMCClient.hpp"
#include "MonitorKit/SMCParamBlock.hpp"

using namespace MonitorKit;
namespace fs = std::filesystem;

namespace {

const std::string dot = " \u00B7 ";

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

// The name sysfs gives the input at `input` (…/hwmonN/tempM_input), read directly.
std::string sysfsName(const fs::path& input) {
    const fs::path chip = input.parent_path();
    const std::string base = input.filename().string().substr(0, input.filename().string().find('_'));
    std::string label = firstLine(chip / (base + "_label"));
    if (label.empty()) label = base;
    return firstLine(chip / "name") + dot + label;
}

// "<chip> · <label>" for every temperature input `sensors -u` lists (run without a
// configuration, so its labels are the drivers' own, as ours are). Chip headers
// are unindented lines without a colon ("coretemp-isa-0000"); hwmon chip names hold
// no '-', so the name is what comes before the first one. Feature labels are
// unindented lines ending in ':'; "  tempN_input:" under one marks a temperature.
std::vector<std::string> sensorsNames(const std::string& output) {
    std::vector<std::string> names;
    std::istringstream lines(output);
    std::string line, chip, label;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            chip.clear();
            continue;
        }
        if (line[0] != ' ' && line.find(':') == std::string::npos) {
            chip = line.substr(0, line.find('-'));
        } else if (line[0] != ' ' && line.back() == ':' && !line.starts_with("Adapter")) {
            label = line.substr(0, line.size() - 1);
        } else if (line.starts_with("  temp") && line.find("_input:") != std::string::npos && !chip.empty()) {
            names.push_back(chip + dot + label);
        }
    }
    return names;
}

bool isPlain(const std::string& name) {
    return name.size() <= 48 && std::all_of(name.begin(), name.end(), [](char c) { return c >= ' ' && c != 0x7f; });
}

}  // namespace

TEST(SensorNamesLive, BridgeNamesMatchSysfsAndLmSensors) {
    // What sysfs lists, straight from the files.
    std::vector<fs::path> chips;
    std::error_code ec;
    for (fs::directory_iterator it("/sys/class/hwmon", ec), end; !ec && it != end; it.increment(ec)) chips.push_back(it->path());

    std::string error;
    auto client = SMCClient::open(Platform::SensorSmcBridge::forSystem(), &error);
    ASSERT_NE(client, nullptr) << error;
    if (chips.empty()) {
        // No chip is no sensors: the controller opens with no temperature key.
        std::cout << "this machine has no hwmon chips under /sys/class/hwmon\n";
        EXPECT_TRUE(client->temperatureKeys().empty());
        return;
    }
    auto bridge = Platform::SensorSmcBridge::forSystem();
    ASSERT_EQ(bridge->open(), Platform::SmcStatus::ok) << bridge->lastOpenError();
    std::vector<std::string> ours;
    std::size_t compared = 0;
    for (std::uint32_t code : client->allKeys()) {
        const std::string key = fourCharText(code);
        if (!key.starts_with("T")) continue;
        const std::string name = client->name(key);
        const fs::path source = bridge->sensorSource(code);
        ASSERT_FALSE(source.empty()) << key;
        const std::string direct = sysfsName(source);
        // Labels are plain words on real hardware; a label the cleaning changed is
        // covered by the fixture tests instead.
        if (isPlain(direct)) {
            EXPECT_EQ(name, direct) << key << " reads " << source;
            ++compared;
        }
        if (isPlain(direct)) ours.push_back(name);
        std::cout << key << "  " << name << "  (" << source.string() << ")\n";
    }
    std::cout << compared << " names compared with sysfs\n";

    const char* tool = "/usr/bin/sensors";
    if (::access(tool, X_OK) != 0) {
        std::cout << "lm-sensors is not installed: compared with sysfs only\n";
        return;
    }
    auto result = CommandKit::CommandRunner::run(tool, {"-u", "-c", "/dev/null"}, 20.0,
                                                 CommandKit::CommandRunner::defaultOutputLimit,
                                                 CommandKit::Environment{{"LC_ALL", "C"}});
    ASSERT_EQ(result.exitCode, 0) << result.stderrText;
    std::vector<std::string> theirs;
    for (const std::string& name : sensorsNames(result.stdoutText)) {
        if (isPlain(name)) theirs.push_back(name);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    // An input sensors could not read is left out of its list; every one it lists is ours.
    std::vector<std::string> missing;
    std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(missing));
    std::cout << theirs.size() << " temperature inputs from sensors -u, " << ours.size() << " of ours\n";
    EXPECT_TRUE(missing.empty()) << "named by lm-sensors but not by us: " << (missing.empty() ? "" : missing.front());
}
