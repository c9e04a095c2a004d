#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DebloatKit/FakeDefaultsTool.hpp"

namespace DebloatKitTest {

/// A private temporary folder removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "debloat-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (char* made = ::mkdtemp(buffer.data())) m_path = made;
    }
    ~TempDir() {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

/// Wraps a tool so a test can look at the world right before each run.
class ObservedTool final : public DebloatKit::DefaultsTool {
public:
    using Hook = std::function<void(const std::vector<std::string>&)>;
    ObservedTool(std::shared_ptr<DebloatKit::DefaultsTool> inner, Hook hook)
        : m_inner(std::move(inner)), m_hook(std::move(hook)) {}
    std::optional<std::string> unavailableReason() const override { return m_inner->unavailableReason(); }
    CommandKit::CommandResult run(const std::vector<std::string>& arguments) override {
        m_hook(arguments);
        return m_inner->run(arguments);
    }

private:
    std::shared_ptr<DebloatKit::DefaultsTool> m_inner;
    Hook m_hook;
};

}  // namespace DebloatKitTest
