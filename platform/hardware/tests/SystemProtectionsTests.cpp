/*
 * Checks the readers that report boot integrity, root encryption, access control, block devices
 * and zombie processes. Each test writes small proc and sys trees into a temporary folder and
 * hands their roots to the reader, so results do not depend on the machine running the tests. Many
 * answers have three states, and the tests keep "off" apart from "cannot tell", which is an empty
 * optional or a named reason.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Platform/ProcessStatLine.hpp"
#include "Platform/SystemProtections.hpp"
#include "TempDir.hpp"

namespace {

namespace fs = std::filesystem;

// Writes the text exactly as given, with no newline added, so cases with and without a final
// newline can both be set up.
void write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Members are initialised in order of declaration, so dir must stay above roots, which is built
// from its paths. The three roots do not exist until a test writes below them.
struct Machine {
    PlatformTest::TempDir dir;
    Platform::SystemRoots roots{dir / "proc", dir / "sys", dir / "etc"};
};

TEST(SystemProtections, KernelAndFirmwareTexts) {
    // The word in brackets is the active mode: none means false, either of the others true, and
    // text without brackets gives no answer rather than false.
    EXPECT_EQ(Platform::parseKernelLockdown("[none] integrity confidentiality\n"), false);
    EXPECT_EQ(Platform::parseKernelLockdown("none [integrity] confidentiality\n"), true);
    EXPECT_EQ(Platform::parseKernelLockdown("none integrity [confidentiality]\n"), true);
    EXPECT_EQ(Platform::parseKernelLockdown("none integrity confidentiality\n"), std::nullopt);
    EXPECT_EQ(Platform::parseKernelLockdown(""), std::nullopt);

    // efivarfs puts four attribute bytes before the data, so the switch is the fifth byte. Values
    // other than 0 and 1 give no answer, nor does a variable that ends after the attributes.
    const std::uint8_t on[] = {0x06, 0x00, 0x00, 0x00, 0x01};
    const std::uint8_t off[] = {0x06, 0x00, 0x00, 0x00, 0x00};
    const std::uint8_t odd[] = {0x06, 0x00, 0x00, 0x00, 0x07};
    const std::uint8_t shortVariable[] = {0x06, 0x00, 0x00, 0x00};
    EXPECT_EQ(Platform::parseSecureBootVariable(on), true);
    EXPECT_EQ(Platform::parseSecureBootVariable(off), false);
    EXPECT_EQ(Platform::parseSecureBootVariable(odd), std::nullopt);
    EXPECT_EQ(Platform::parseSecureBootVariable(shortVariable), std::nullopt);
}

TEST(SystemProtections, BootIntegrityFromTheSysTreeItIsGiven) {
    Machine bios;
    write(bios.roots.sys / "kernel/security/lockdown", "[none] integrity confidentiality\n");
    auto boot = Platform::readBootIntegrity(bios.roots);
    EXPECT_FALSE(boot.efiFirmware);
    EXPECT_EQ(boot.kernelLockdown, false);
    EXPECT_EQ(boot.secureBoot, std::nullopt);

    Machine efi;
    // The length is given because the text holds NUL bytes; without it the string would end after
    // the first byte.
    const std::string variable("\x06\0\0\0\x01", 5);
    write(efi.roots.sys / "firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c", variable);
    write(efi.roots.sys / "firmware/efi/efivars/Boot0001-8be4df61-93ca-11d2-aa0d-00e098032b8c", "x");
    boot = Platform::readBootIntegrity(efi.roots);
    EXPECT_TRUE(boot.efiFirmware);
    EXPECT_EQ(boot.kernelLockdown, std::nullopt) << "no lockdown file";
    EXPECT_EQ(boot.secureBoot, true);
}

TEST(SystemProtections, RootEncryptionFollowsTheDeviceMapperDown) {
    Machine m;
    // The last "/" entry covers the earlier one.
    write(m.roots.proc / "self/mountinfo",
          "22 1 0:21 / /sys rw - sysfs sysfs rw\n"
          "25 1 8:1 / / ro shared:1 - ext4 /dev/sda1 rw\n"
          "26 1 254:1 / / rw shared:1 - ext4 /dev/mapper/vg-root rw\n");
    // The device number 254:1 is known from mountinfo, but nothing under sys/dev/block leads on
    // from it yet.
    EXPECT_EQ(Platform::readRootEncryption(m.roots).unknown, Platform::RootEncryption::Unknown::notInSysfs);

    // root (dm-1, LVM) sits on dm-0 (dm-crypt) on nvme0n1p3.
    fs::create_directories(m.roots.sys / "dev/block");
    // The link's target is never created in this tree, so the device name dm-1 has to come from
    // the link itself.
    fs::create_symlink("../../devices/virtual/block/dm-1", m.roots.sys / "dev/block/254:1");
    write(m.roots.sys / "class/block/dm-1/dm/uuid", "LVM-abc\n");
    fs::create_directories(m.roots.sys / "class/block/dm-1/slaves/dm-0");
    write(m.roots.sys / "class/block/dm-0/dm/uuid", "CRYPT-LUKS2-1234-luks\n");
    fs::create_directories(m.roots.sys / "class/block/dm-0/slaves/nvme0n1p3");
    fs::create_directories(m.roots.sys / "class/block/nvme0n1p3");
    auto root = Platform::readRootEncryption(m.roots);
    EXPECT_EQ(root.encrypted, true);
    EXPECT_EQ(root.fsType, "ext4");

    // With both mapper layers now LVM the walk ends at the partition without meeting a CRYPT-
    // uuid, which is a definite false, not an unknown.
    write(m.roots.sys / "class/block/dm-0/dm/uuid", "LVM-def\n");
    EXPECT_EQ(Platform::readRootEncryption(m.roots).encrypted, false);

    Machine overlay;
    // A major number of 0 marks a filesystem without a block device of its own; the type is still
    // reported.
    write(overlay.roots.proc / "self/mountinfo", "30 1 0:31 / / rw - overlay overlay rw\n");
    root = Platform::readRootEncryption(overlay.roots);
    EXPECT_EQ(root.unknown, Platform::RootEncryption::Unknown::notOnBlockDevice);
    EXPECT_EQ(root.fsType, "overlay");
    Machine empty;
    EXPECT_EQ(Platform::readRootEncryption(empty.roots).unknown, Platform::RootEncryption::Unknown::noRootMount);
}

TEST(SystemProtections, AccessControlSwitchesAndBlockDevices) {
    Machine m;
    auto armor = Platform::readAppArmorEnabled(m.roots);
    EXPECT_FALSE(armor.present);
    EXPECT_EQ(armor.on, std::nullopt);
    // "yes" is not a value the kernel writes: the switch counts as present, but its state stays
    // unknown.
    const struct {
        const char* text;
        std::optional<bool> on;
    } cases[] = {{"Y\n", true}, {"N\n", false}, {"yes", std::nullopt}};
    for (const auto& c : cases) {
        write(m.roots.sys / "module/apparmor/parameters/enabled", c.text);
        armor = Platform::readAppArmorEnabled(m.roots);
        EXPECT_TRUE(armor.present);
        EXPECT_EQ(armor.on, c.on) << c.text;
    }
    write(m.roots.sys / "fs/selinux/enforce", "0\n");
    EXPECT_EQ(Platform::readSelinuxEnforcing(m.roots).on, false);
    write(m.roots.sys / "fs/selinux/enforce", "1");
    EXPECT_EQ(Platform::readSelinuxEnforcing(m.roots).on, true);

    fs::create_directories(m.roots.sys / "block/sda");
    EXPECT_TRUE(Platform::blockDeviceListed("sda", m.roots));
    EXPECT_FALSE(Platform::blockDeviceListed("sdb", m.roots));
    // Both this path and the next one exist in the tree, so a bare existence check would accept
    // them; the argument must be a plain device name.
    EXPECT_FALSE(Platform::blockDeviceListed("..", m.roots));
    EXPECT_FALSE(Platform::blockDeviceListed("../block/sda", m.roots));
}

TEST(SystemProtections, ZombiesFromTheProcTreeItIsGiven) {
    Machine m;
    write(m.roots.proc / "456/stat", "456 (defunct) Z 455 456 456 0");
    // The name here is "x) Z (y", so the state has to be read after the last closing bracket,
    // where it is S.
    write(m.roots.proc / "123/stat", "123 (x) Z (y) S 1 123 123 0") ;  // only its name says Z
    write(m.roots.proc / "77/stat", "77 (a b) Z 1 77 77 0");
    write(m.roots.proc / "90/stat", "90 (cut");
    // The folder name is not a number, so this entry is skipped although its line shows a zombie.
    write(m.roots.proc / "self/stat", "1 (init) Z 0 1 1 0");
    // Pairs are process and parent, ordered by number: 77 comes before 456, which text order would
    // reverse. The cut line of 90 is left out without spoiling the rest.
    EXPECT_EQ(Platform::readZombieProcesses(m.roots),
              (std::vector<Platform::ZombieProcess>{{77, 1}, {456, 455}}));
}

}  // namespace
