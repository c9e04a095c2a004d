#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "Platform/Sysctl.hpp"
#include "Platform/SystemRoots.hpp"

namespace MonitorFixtures {

inline std::filesystem::path fixtureFolder(const std::string& machine) {
    const char* data = std::getenv("ZELKOR_TEST_DATA");
    std::filesystem::path base = data != nullptr ? data : ".";
    return base / "fixtures" / "monitor" / machine;
}

/// Roots pointing into one fixture machine; folders it lacks simply do not exist.
inline Platform::SystemRoots roots(const std::string& machine) {
    auto folder = fixtureFolder(machine);
    return {folder / "proc", folder / "sys", folder / "etc"};
}

/// Kernel facts answered from two tables; every other name is unreadable.
class FakeSysctl final : public Platform::Sysctl {
  public:
    std::map<std::string, std::int32_t, std::less<>> integers;
    std::map<std::string, std::string, std::less<>> texts;

    std::optional<std::int32_t> integer(std::string_view name) const override {
        auto it = integers.find(name);
        if (it == integers.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> text(std::string_view name) const override {
        auto it = texts.find(name);
        if (it == texts.end()) return std::nullopt;
        return it->second;
    }
};

}  // namespace MonitorFixtures
