#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DebloatKit {

/// The source of the raw profile listing (a property list, XML or binary).
class ProfilesListProvider {
public:
    virtual ~ProfilesListProvider() = default;
    /// The listing's bytes; absent when it cannot be obtained. May block.
    virtual std::optional<std::string> listXML() = 0;
};

/// Runs a `profiles`-like executable with "-L", "-o", "stdout-xml" through the command
/// runner (no shell, 15 s, 8 MiB, inherited environment, 0.5 s drain grace) and
/// returns its untrimmed standard output, or absent unless the run succeeded.
class CommandProfilesListProvider final : public ProfilesListProvider {
public:
    static constexpr const char* systemExecutable = "/usr/bin/profiles";
    static constexpr double timeout = 15.0;
    static constexpr std::int64_t outputLimit = 8'388'608;
    static constexpr double drainGrace = 0.5;
    static std::vector<std::string> arguments() { return {"-L", "-o", "stdout-xml"}; }

    explicit CommandProfilesListProvider(std::string executable = systemExecutable);
    std::optional<std::string> listXML() override;

private:
    std::string m_executable;
};

/// The provider for this system: the `profiles` tool where configuration profiles
/// exist; on Linux, which has none, it always returns absent and runs nothing.
class SystemProfilesListProvider final : public ProfilesListProvider {
public:
    std::optional<std::string> listXML() override;
};

}  // namespace DebloatKit
