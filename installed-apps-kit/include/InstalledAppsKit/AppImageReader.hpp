#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "InstalledAppsKit/InstalledApp.hpp"

namespace InstalledAppsKit {

/// What an AppImage's own header tells: it is an ELF program carrying the type-2
/// AppImage mark, built for one machine, with its squashfs image right after the ELF.
struct AppImageHeader {
    /// "Intel" for x86 and x86-64, "Apple Silicon" for 64-bit ARM, the machine's usual
    /// name for another ("arm", "riscv"), or "ELF machine <number>" for one without.
    std::string architecture;
    /// Where the squashfs image starts: the end of the ELF's section header table.
    std::uint64_t squashfsOffset = 0;
};

/// Reads the header of `file` (following links). Absent for anything that is not a
/// type-2 AppImage whose squashfs image starts where the ELF ends.
std::optional<AppImageHeader> readAppImageHeader(const std::filesystem::path& file);

/// The desktop entry at the top of the AppImage's squashfs image (the file or the link
/// the AppImage format puts there), read with unsquashfs: nothing of the AppImage runs.
/// `desktopFileName` receives the entry's own name ("<id>.desktop").
std::optional<std::string> readEmbeddedDesktopEntry(const std::filesystem::path& file,
                                                    std::uint64_t squashfsOffset,
                                                    std::string* desktopFileName = nullptr);

/// One AppImage as an application record: name, icon and version from its embedded
/// desktop entry where it can be read, else from the file name ("Tool-1.2-x86_64"
/// gives "Tool" and "1.2"); the identifier is the embedded entry's desktop file ID,
/// else the folded name; the architecture from the ELF header; the size is the file's
/// (an AppImage is one file, so it is known at once). Absent for anything that is not
/// an AppImage by its header, whatever its name.
std::optional<InstalledApp> readAppImage(const std::filesystem::path& file);

/// Every AppImage among appImageCandidateFiles(folders) (by its header, whatever its
/// name; a link counts when it leads to one), in that order.
std::vector<InstalledApp> readAppImages(const std::vector<std::filesystem::path>& folders);

/// The program of a desktop entry's Exec value: its first argument, which the format lets
/// stand in double quotes (with backslash escapes) when the path holds spaces.
std::string execProgram(std::string_view exec);

/// The files an AppImage may be among in `folders`: each folder's own files, and those of
/// each folder directly below it ("~/Applications/Notes/Notes-1.0.AppImage"), not
/// hidden and not reached through a link; sorted by name within each folder.
std::vector<std::filesystem::path> appImageCandidateFiles(const std::vector<std::filesystem::path>& folders);

/// What desktop integration made for `appImage` below `dataHome` (the
/// "appimagekit_<hash>-<Name>.desktop" entry whose program is this very file, and the
/// icons and MIME files of the same hash): what goes to the Trash with it.
std::vector<std::filesystem::path> appImageIntegrationFiles(const std::filesystem::path& appImage,
                                                            const std::filesystem::path& dataHome);

/// The version part of an AppImage file name ("Tool-1.2.3-x86_64.AppImage" gives
/// "1.2.3", "tool_v2-linux.AppImage" gives "2"); empty when it names none.
std::string appImageVersionFromName(std::string_view fileName);

}  // namespace InstalledAppsKit
