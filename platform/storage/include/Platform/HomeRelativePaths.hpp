#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

/// How paths kept across launches are written against the home folder. A path inside
/// the home is kept as the part below it (no "/" in front), so it still names the
/// user's file after the home's folder has moved and the link the home is reached
/// through has been re-pointed; any other path is kept whole. A home of "/" or none
/// holds nothing: every path is kept whole.
class HomeRelativePaths {
  public:
    /// The home as it is reached (`home`) and as the kernel resolves it now (one
    /// realpath; the home as reached when that fails). Any thread.
    static HomeRelativePaths resolving(const std::filesystem::path& home);
    /// The home as it is reached only: enough for `kept`, touches no file system.
    static HomeRelativePaths reachedOnly(const std::filesystem::path& home);

    /// Standardized (PathContainment).
    const std::string& home() const { return m_home; }
    const std::string& resolvedHome() const { return m_resolvedHome; }

    /// `path` (absolute) as it is reached through the home now, when it lies below the
    /// home as resolved or as reached; otherwise `path` standardized.
    std::filesystem::path reached(const std::filesystem::path& path) const;
    /// The form to keep of `path`, taken as reached (see `reached`): the part below the
    /// home, or the whole path standardized.
    std::string kept(const std::filesystem::path& path) const;
    /// A kept form read back, through the home as it is reached now: an absolute one as
    /// `reached` gives it, a relative one below the home. None for what no kept form
    /// looks like (empty, ".", a ".." that would climb out of the home) and for a
    /// relative form while there is no home.
    std::optional<std::filesystem::path> restored(std::string_view kept) const;
    /// Where `path`, kept whole while the home lay elsewhere, is found below today's
    /// home: for each folder on its way named as the home is (reached or resolved),
    /// nearest the root first, the rest of `path` below the home. None for a path
    /// inside the home already.
    std::vector<std::filesystem::path> movedHomeCandidates(const std::filesystem::path& path) const;

  private:
    HomeRelativePaths(std::string home, std::string resolvedHome);
    bool holdsPaths() const;

    std::string m_home;
    std::string m_resolvedHome;
};

}  // namespace Platform
