#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace Platform {

/// The user's XDG base folders, each an absolute path.
struct XdgBaseDirs {
    std::filesystem::path cacheHome;
    std::filesystem::path configHome;
    std::filesystem::path dataHome;
    std::filesystem::path stateHome;
};

/// Translates a place named relative to a macOS home folder ("Library/Caches/x",
/// ".cache/huggingface") into the places it can mean on this system: the literal
/// path below the home folder first, then the Linux counterparts in a fixed order.
/// A counterpart is never broader than what was asked for: a child of
/// "Library/Caches" maps to the same child of the cache folder, never to the whole
/// folder. Pure: nothing is read from disk except in `existing`.
class HomeLayout {
public:
    /// XDG folders at their freedesktop defaults below `home`.
    explicit HomeLayout(std::filesystem::path home);
    HomeLayout(std::filesystem::path home, XdgBaseDirs bases);

    /// `home` with $XDG_CACHE_HOME, $XDG_CONFIG_HOME, $XDG_DATA_HOME and
    /// $XDG_STATE_HOME honoured where set to an absolute path. Meant for the real
    /// home folder only: a fixture home would otherwise pick up the user's folders.
    static HomeLayout fromEnvironment(std::filesystem::path home);

    const std::filesystem::path& home() const { return m_home; }
    const XdgBaseDirs& bases() const { return m_bases; }

    /// The literal path followed by every Linux counterpart, without duplicates.
    /// Empty when `relative` is absolute, empty or climbs out with "..".
    std::vector<std::filesystem::path> candidates(std::string_view relative) const;

    /// Only the Linux counterparts (no literal path); empty for paths outside
    /// "Library/" and for "Library/" folders that have none here.
    std::vector<std::filesystem::path> linuxCounterparts(std::string_view relative) const;

    /// The candidates that exist (a symbolic link counts as itself).
    std::vector<std::filesystem::path> existing(std::string_view relative) const;

private:
    std::filesystem::path m_home;
    XdgBaseDirs m_bases;
};

}  // namespace Platform
