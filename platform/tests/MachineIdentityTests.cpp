/*
 * Checks how the machine's model and processor names are read from the proc and sys trees. Each
 * row of a table writes its files into a new temporary folder, hands that folder over as the
 * system roots and compares the result, so nothing of the real machine is read and no row sees the
 * files of another. The model is read a second time through LinuxSysctl, which has to give the
 * same answer.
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

void write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The content of the three model files. nullopt means the file is not created at all, which
// differs from a file holding only blanks.
struct FirmwareTree {
    std::optional<std::string> deviceTreeModel;
    std::optional<std::string> vendor;
    std::optional<std::string> product;
};

TEST(PlatformMachineIdentity, ProductNameFromFixtureTrees) {
    struct Case {
        const char* what;
        FirmwareTree tree;
        std::optional<std::string> expected;
    };
    // A placeholder vendor is merely dropped, but a placeholder or blank product leaves no name,
    // even beside a real vendor. A usable device tree model comes before both. Leading NULs and
    // blanks have to be trimmed before the text is cut at an inner NUL, or "\0 \tMacBook Pro"
    // would end up empty. The byte 0xff becomes U+FFFD, which is EF BF BD in UTF-8.
    const std::vector<Case> cases{
        {"nothing to read", {std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
        {"vendor and product", {std::nullopt, "LENOVO\n", "20XW\n"}, "LENOVO 20XW"},
        {"product alone", {std::nullopt, std::nullopt, "ThinkPad X1 Carbon Gen 12\n"}, "ThinkPad X1 Carbon Gen 12"},
        {"placeholder product", {std::nullopt, "LENOVO\n", "To be filled by O.E.M.\n"}, std::nullopt},
        {"placeholder in other case", {std::nullopt, "ASUS\n", "TO BE FILLED BY O.E.M.\n"}, std::nullopt},
        {"placeholder vendor", {std::nullopt, "System manufacturer\n", "PRIME B450M-A\n"}, "PRIME B450M-A"},
        {"default string", {std::nullopt, "Default string\n", "Default string\n"}, std::nullopt},
        {"not specified", {std::nullopt, "Not Specified\n", "Not Specified\n"}, std::nullopt},
        {"none", {std::nullopt, "None\n", "None\n"}, std::nullopt},
        {"system product name", {std::nullopt, "O.E.M.\n", "System Product Name\n"}, std::nullopt},
        {"blank product", {std::nullopt, "LENOVO\n", " \t\n"}, std::nullopt},
        {"device tree wins", {bytes("Raspberry Pi 4 Model B\0", 23), "LENOVO\n", "20XW\n"}, "Raspberry Pi 4 Model B"},
        {"NULs and blanks are no model", {bytes("\0 \0", 3), "LENOVO\n", "20XW\n"}, "LENOVO 20XW"},
        {"NULs, blanks and tabs trimmed", {bytes("\0 \tMacBook Pro\t\0", 16), std::nullopt, std::nullopt}, "MacBook Pro"},
        {"only NULs and blanks", {bytes("\0\0  ", 4), std::nullopt, std::nullopt}, std::nullopt},
        {"cut at an inner NUL", {bytes("Pine64 PinePhone Pro\0junk\0", 26), std::nullopt, std::nullopt}, "Pine64 PinePhone Pro"},
        {"invalid UTF-8 replaced", {std::nullopt, std::nullopt, bytes("Box\xff\n", 5)}, "Box\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        PlatformTest::TempDir dir;
        const SystemRoots roots{dir.path() / "proc", dir.path() / "sys", dir.path() / "etc"};
        if (c.tree.deviceTreeModel) write(roots.sys / "firmware/devicetree/base/model", *c.tree.deviceTreeModel);
        if (c.tree.vendor) write(roots.sys / "class/dmi/id/sys_vendor", *c.tree.vendor);
        if (c.tree.product) write(roots.sys / "class/dmi/id/product_name", *c.tree.product);
        EXPECT_EQ(readProductName(roots), c.expected) << c.what;
        // The monitor engine's "hw.model" is the same reader.
        EXPECT_EQ(LinuxSysctl(roots).text("hw.model"), c.expected) << c.what;
    }
}

TEST(PlatformMachineIdentity, ProcessorBrandFromCpuinfo) {
    struct Case {
        const char* what;
        std::optional<std::string> cpuinfo;
        std::optional<std::string> expected;
    };
    // The first "model name" decides, so the second processor's "other" is not used. It also goes
    // before "Hardware" when it comes later in the file. The truncated row ends before any colon
    // and must give no value.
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
        // The proc folder exists in each row, so "no file" tests a missing cpuinfo and not a
        // missing folder.
        fs::create_directories(roots.proc);
        if (c.cpuinfo) write(roots.proc / "cpuinfo", *c.cpuinfo);
        EXPECT_EQ(readProcessorBrand(roots), c.expected) << c.what;
    }
}

}  // namespace
