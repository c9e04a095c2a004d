#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace DiskBenchmarkKit::Testing {

/// A private folder under /var/tmp (a disk here, unlike a tmpfs /tmp), removed
/// with everything in it at the end of the test.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& parent = "/var/tmp") {
        std::string pattern = parent + "/zelkor-disk-test-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(m_path, ignored))
            found.push_back(entry.path().filename().string());
        return found;
    }

private:
    std::string m_path;
};

}  // namespace DiskBenchmarkKit::Testing
