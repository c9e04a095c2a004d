/*
 * Pins down how a machine and its processor get their names from firmware files and cpuinfo. Three
 * tables cover the machine name, the processor brand and the processor name; each row becomes a
 * fresh tree under a temporary folder, and an absent optional means that the file is not written.
 * The rows together fix the order in which sources are tried, so a change to that order shows up
 * as a failing row, named by its text. The last check reads the running machine instead of a
 * fixture.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Platform/LinuxSysctl.hpp"
#include "Platform/MachineIdentity.hpp"
#include "TempDir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace Platform;

// Byte strings with explicit lengths: firmware values carry NULs.
std::string bytes(const char* text, std::size_t size) { return std::string(text, size); }

// Inserting a std::string writes its full size, so the NULs that the firmware rows rely on reach
// the file.
void write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// An empty field leaves its file out, which is a different case from a file holding blanks, a
// placeholder or NULs; the table has rows for both.
struct FirmwareTree {
    std::optional<std::string> deviceTreeModel;
    std::optional<std::string> vendor;
    std::optional<std::string> product;
    std::optional<std::string> cpuinfo;
};

// The rows fix this order: a device tree model wins, then vendor and product together. If the
// product is missing, blank or a placeholder, the processor name takes its place after the vendor,
// and a placeholder vendor is dropped. With neither product nor processor name the vendor stands
// alone.
TEST(PlatformMachineIdentity, MachineNameFromFixtureTrees) {
    struct Case {
        const char* what;
        FirmwareTree tree;
        std::optional<std::string> expected;
    };
    const std::string ryzen = "processor\t: 0\nmodel name\t: AMD Ryzen 7 5800X 8-Core Processor\n";
    // No name field here, so the implementer and part numbers have to be looked up; the row using
    // it expects "ARM Cortex-A76".
    const std::string armCores = "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0xd0b\n";
    // A readable cpuinfo that names no processor, to reach the last fallbacks: the vendor alone,
    // or no name at all.
    const std::string noName = "processor\t: 0\nflags\t: fpu\n";
    // The lengths given to bytes count the NULs: "Raspberry Pi 4 Model B" has 22 characters and
    // one NUL, hence 23. In the row with "junk" the name ends at the first NUL after it, yet
    // leading NULs and blanks are skipped. The stray 0xFF byte in the last row becomes the three
    // UTF-8 bytes of U+FFFD, the replacement character.
    const std::vector<Case> cases{
        {"nothing to read", {std::nullopt, std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
        {"vendor and product", {std::nullopt, "LENOVO\n", "20XW\n", ryzen}, "LENOVO 20XW"},
        {"product alone", {std::nullopt, std::nullopt, "ThinkPad X1 Carbon Gen 12\n", ryzen}, "ThinkPad X1 Carbon Gen 12"},
        {"placeholder product: vendor and processor",
         {std::nullopt, "ASUSTeK COMPUTER INC.\n", "To be filled by O.E.M.\n", ryzen},
         "ASUSTeK COMPUTER INC. AMD Ryzen 7 5800X 8-Core Processor"},
        {"placeholder in other case", {std::nullopt, "ASUS\n", "TO BE FILLED BY O.E.M.\n", ryzen},
         "ASUS AMD Ryzen 7 5800X 8-Core Processor"},
        {"blank product", {std::nullopt, "LENOVO\n", " \t\n", ryzen}, "LENOVO AMD Ryzen 7 5800X 8-Core Processor"},
        {"cores named by number", {std::nullopt, "Generic\n", "Default string\n", armCores}, "Generic ARM Cortex-A76"},
        {"placeholder vendor", {std::nullopt, "System manufacturer\n", "PRIME B450M-A\n", ryzen}, "PRIME B450M-A"},
        {"placeholders everywhere", {std::nullopt, "Default string\n", "Default string\n", ryzen},
         "AMD Ryzen 7 5800X 8-Core Processor"},
        {"no processor name: the vendor", {std::nullopt, "LENOVO\n", "Not Specified\n", noName}, "LENOVO"},
        {"none anywhere", {std::nullopt, "None\n", "None\n", noName}, std::nullopt},
        {"device tree wins", {bytes("Raspberry Pi 4 Model B\0", 23), "LENOVO\n", "20XW\n", armCores},
         "Raspberry Pi 4 Model B"},
        {"NULs and blanks are no model", {bytes("\0 \0", 3), "LENOVO\n", "20XW\n", std::nullopt}, "LENOVO 20XW"},
        {"NULs, blanks and tabs trimmed", {bytes("\0 \tMacBook Pro\t\0", 16), std::nullopt, std::nullopt, std::nullopt},
         "MacBook Pro"},
        {"only NULs and blanks", {bytes("\0\0  ", 4), std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
        {"cut at an inner NUL", {bytes("Pine64 PinePhone Pro\0junk\0", 26), std::nullopt, std::nullopt, std::nullopt},
         "Pine64 PinePhone Pro"},
        {"invalid UTF-8 replaced", {std::nullopt, std::nullopt, bytes("Box\xff\n", 5), std::nullopt}, "Box\xEF\xBF\xBD"},
    };
    // A new folder for each row keeps files of an earlier row from supplying a name to a later
    // one.
    for (const Case& c : cases) {
        PlatformTest::TempDir dir;
        const SystemRoots roots{dir.path() / "proc", dir.path() / "sys", dir.path() / "etc"};
        // The architecture is there on every machine; it never names one alone.
        write(roots.proc / "sys/kernel/arch", "x86_64\n");
        if (c.tree.deviceTreeModel) write(roots.sys / "firmware/devicetree/base/model", *c.tree.deviceTreeModel);
        if (c.tree.vendor) write(roots.sys / "class/dmi/id/sys_vendor", *c.tree.vendor);
        if (c.tree.product) write(roots.sys / "class/dmi/id/product_name", *c.tree.product);
        if (c.tree.cpuinfo) write(roots.proc / "cpuinfo", *c.tree.cpuinfo);
        EXPECT_EQ(readMachineName(roots), c.expected) << c.what;
        // The monitor engine's "hw.model" is the same reader.
        EXPECT_EQ(LinuxSysctl(roots).text("hw.model"), c.expected) << c.what;
    }
}

// The brand comes from the text fields alone: "model name" wins over "Hardware" even when it
// stands later in the file, and the first processor's entry counts. The implementer and part
// numbers play no role here; readProcessorName, tested below, adds those.
TEST(PlatformMachineIdentity, ProcessorBrandFromCpuinfo) {
    struct Case {
        const char* what;
        std::optional<std::string> cpuinfo;
        std::optional<std::string> expected;
    };
    // An empty "model name" and a line cut off before its colon both give no brand, not an empty
    // string.
    const std::vector<Case> cases{
        {"no file", std::nullopt, std::nullopt},
        {"x86", "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7-1165G7 @ 2.80GHz\n"
                "\nprocessor\t: 1\nmodel name\t: other\n",
         "Intel(R) Core(TM) i7-1165G7 @ 2.80GHz"},
        {"brand kept whole", "processor\t: 0\nmodel name\t: Apple M2\n", "Apple M2"},
        {"older ARM kernels", "processor\t: 0\nHardware\t: BCM2835\n", "BCM2835"},
        {"model name before Hardware", "Hardware\t: BCM2835\nmodel name\t: ARMv7 Processor rev 4 (v7l)\n",
         "ARMv7 Processor rev 4 (v7l)"},
        {"empty model name", "processor\t: 0\nmodel name\t:\n", std::nullopt},
        {"nothing named", "processor\t: 0\nflags\t\t: fpu vme\n", std::nullopt},
        {"truncated line", "processor\t: 0\nmodel na", std::nullopt},
    };
    for (const Case& c : cases) {
        PlatformTest::TempDir dir;
        const SystemRoots roots{dir.path() / "proc", dir.path() / "sys", dir.path() / "etc"};
        // The proc folder exists in each row, so the "no file" row lacks cpuinfo alone.
        fs::create_directories(roots.proc);
        if (c.cpuinfo) write(roots.proc / "cpuinfo", *c.cpuinfo);
        EXPECT_EQ(readProcessorBrand(roots), c.expected) << c.what;
    }
}

// The overview's title: x86 and ARM kernels name their processors in different fields,
// arm64 ones only by number; the architecture is the last resort.
TEST(PlatformMachineIdentity, ProcessorNameFromCpuinfoAndFirmware) {
    // Two processors with the same part 0xd08 have to yield "ARM Cortex-A72" once. The text ends
    // in a newline and has no "Model" line, so one row below can append its own and show that it
    // beats the part numbers.
    const std::string pi4 =
        "processor\t: 0\nBogoMIPS\t: 108.00\nCPU implementer\t: 0x41\nCPU architecture: 8\nCPU variant\t: 0x0\n"
        "CPU part\t: 0xd08\nCPU revision\t: 3\n\nprocessor\t: 1\nCPU implementer\t: 0x41\nCPU part\t: 0xd08\n\n"
        "Revision\t: c03114\nSerial\t\t: 100000002a5ba4f4\n";
    // Part 0xd05 appears twice and 0xd0b once, which gives two kinds joined by " + ", in the order
    // they are listed.
    const std::string rk3588 =
        "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0xd05\n\nprocessor\t: 1\nCPU implementer\t: 0x41\n"
        "CPU part\t: 0xd05\n\nprocessor\t: 4\nCPU implementer\t: 0x41\nCPU part\t: 0xd0b\n";
    struct Case {
        const char* what;
        std::optional<std::string> cpuinfo;
        std::optional<std::string> deviceTreeModel;
        std::optional<std::string> arch;
        std::optional<std::string> expected;
    };
    // Read from top to bottom, the rows walk down the order of sources: "model name", "Hardware",
    // the board's "Model" line, implementer and part, device tree, architecture. An unknown part
    // of a known implementer still gives a name, "ARM part 0xd99", whereas an unknown implementer
    // such as 0x99 or a part that is no number, 0xzz, falls through to the device tree.
    const std::vector<Case> cases{
        {"x86 brand over everything", "processor\t: 0\nmodel name\t: Intel(R) Xeon(R) Processor\n",
         bytes("Some Board\0", 11), "x86_64\n", "Intel(R) Xeon(R) Processor"},
        {"AMD brand", "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD Ryzen 7 7840U w/ Radeon 780M Graphics\n",
         std::nullopt, "x86_64\n", "AMD Ryzen 7 7840U w/ Radeon 780M Graphics"},
        {"ARMv7 kernel: model name", "processor\t: 0\nmodel name\t: ARMv7 Processor rev 4 (v7l)\nHardware\t: BCM2835\n",
         std::nullopt, "armv7l\n", "ARMv7 Processor rev 4 (v7l)"},
        {"older ARM kernel: Hardware", "processor\t: 0\nHardware\t: Qualcomm Technologies, Inc SM8150\n", std::nullopt,
         "aarch64\n", "Qualcomm Technologies, Inc SM8150"},
        {"Raspberry Pi: Model line", pi4 + "Model\t\t: Raspberry Pi 4 Model B Rev 1.4\n", std::nullopt, "aarch64\n",
         "Raspberry Pi 4 Model B Rev 1.4"},
        {"arm64: implementer and part", pi4, bytes("Raspberry Pi 4 Model B\0", 23), "aarch64\n", "ARM Cortex-A72"},
        {"arm64 big.LITTLE: each kind once", rk3588, std::nullopt, "aarch64\n", "ARM Cortex-A55 + ARM Cortex-A76"},
        {"part not in the table", "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0xd99\n", std::nullopt,
         "aarch64\n", "ARM part 0xd99"},
        {"Apple cores", "processor\t: 0\nCPU implementer\t: 0x61\nCPU part\t: 0x022\n\nprocessor\t: 4\n"
                        "CPU implementer\t: 0x61\nCPU part\t: 0x023\n",
         bytes("Apple MacBook Air (M1, 2020)\0", 29), "aarch64\n", "Apple Icestorm + Apple Firestorm"},
        {"unknown implementer: device tree", "processor\t: 0\nCPU implementer\t: 0x99\nCPU part\t: 0x001\n",
         bytes("Pine64 RockPro64 v2.1\0", 22), "aarch64\n", "Pine64 RockPro64 v2.1"},
        {"garbled part: device tree", "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0xzz\n",
         bytes("Pine64 RockPro64 v2.1\0", 22), "aarch64\n", "Pine64 RockPro64 v2.1"},
        {"nothing named: architecture", "processor\t: 0\nflags\t\t: fpu\n", std::nullopt, "x86_64\n", "x86_64"},
        {"no cpuinfo: architecture", std::nullopt, std::nullopt, "riscv64\n", "riscv64"},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        PlatformTest::TempDir dir;
        const SystemRoots roots{dir.path() / "proc", dir.path() / "sys", dir.path() / "etc"};
        fs::create_directories(roots.proc);
        if (c.cpuinfo) write(roots.proc / "cpuinfo", *c.cpuinfo);
        if (c.deviceTreeModel) write(roots.sys / "firmware/devicetree/base/model", *c.deviceTreeModel);
        // Unlike in the machine name test the architecture is optional here, because it can become
        // the name; the last row leaves it out and expects none.
        if (c.arch) write(roots.proc / "sys/kernel/arch", *c.arch);
        EXPECT_EQ(readProcessorName(roots), c.expected) << c.what;
    }
    // This machine: where its cpuinfo has a brand, that is the name.
    if (const auto brand = readProcessorBrand()) {
        // Both sides are optionals, so a missing name fails the check as well as a different one.
        // Machines without a brand, as many arm64 ones are, skip it.
        EXPECT_EQ(readProcessorName(), brand);
    }
}

}  // namespace
