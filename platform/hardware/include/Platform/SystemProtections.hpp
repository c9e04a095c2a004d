#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// What the kernel and the firmware say about booting only trusted code.
struct BootIntegrity {
    /// <sys>/kernel/security/lockdown: true in integrity or confidentiality mode,
    /// false in none, absent when unreadable or no mode is marked.
    std::optional<bool> kernelLockdown;
    /// Whether the machine booted through EFI firmware (<sys>/firmware/efi exists).
    bool efiFirmware = false;
    /// The firmware's SecureBoot variable in <sys>/firmware/efi/efivars; absent when
    /// there is none or it cannot be read.
    std::optional<bool> secureBoot;
};
BootIntegrity readBootIntegrity(const SystemRoots& roots = {});

/// Whether the block device under "/" sits on a dm-crypt layer, following the device
/// mapper's slaves down from the device the mount table names (the last "/" entry, as
/// later mounts cover earlier ones).
struct RootEncryption {
    enum class Unknown { no, noRootMount, notOnBlockDevice, notInSysfs };
    std::optional<bool> encrypted;
    Unknown unknown = Unknown::no;  ///< why `encrypted` is absent
    std::string fsType;             ///< the file system of "/", when the mount table names it
};
RootEncryption readRootEncryption(const SystemRoots& roots = {});

/// A mandatory access control switch of the kernel (AppArmor's "enabled", SELinux's
/// "enforce"): whether its file exists, and its value when it reads as one.
struct KernelSwitch {
    bool present = false;
    std::optional<bool> on;
};
/// <sys>/module/apparmor/parameters/enabled ("Y" or "N").
KernelSwitch readAppArmorEnabled(const SystemRoots& roots = {});
/// <sys>/fs/selinux/enforce ("1" enforcing, "0" permissive).
KernelSwitch readSelinuxEnforcing(const SystemRoots& roots = {});

/// Whether <sys>/block lists a whole block device of this name.
bool blockDeviceListed(std::string_view name, const SystemRoots& roots = {});

/// The pure readers behind the above.

/// The selected mode of a lockdown text ("none [integrity] confidentiality").
std::optional<bool> parseKernelLockdown(std::string_view text);
/// An efivarfs SecureBoot variable: 4 attribute bytes, then 1 for on or 0 for off.
std::optional<bool> parseSecureBootVariable(std::span<const std::uint8_t> variable);

}  // namespace Platform
