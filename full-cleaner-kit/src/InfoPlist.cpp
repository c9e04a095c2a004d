// Reads the Info.plist files of application bundles: the cleaner's very job.
#include "InfoPlist.hpp"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace FullCleanerKit {

std::optional<std::string> readBundleIdentifier(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::vector<char> data;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
              static_cast<std::size_t>(info.st_size) <= infoPlistSizeLimit;
    if (ok) {
        data.resize(static_cast<std::size_t>(info.st_size));
        std::size_t filled = 0;
        while (filled < data.size()) {
            const ssize_t n = ::read(fd, data.data() + filled, data.size() - filled);
            if (n <= 0) break;
            filled += static_cast<std::size_t>(n);
        }
        data.resize(filled);
        ok = !data.empty();
    }
    ::close(fd);
    if (!ok) return std::nullopt;

    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    if (root == nullptr) return std::nullopt;
    std::optional<std::string> identifier;
    if (plist_get_node_type(root) == PLIST_DICT) {
        plist_t node = plist_dict_get_item(root, "CFBundleIdentifier");
        if (node != nullptr && plist_get_node_type(node) == PLIST_STRING) {
            char* value = nullptr;
            plist_get_string_val(node, &value);
            if (value != nullptr) {
                identifier = std::string(value);
                std::free(value);
            }
        }
    }
    plist_free(root);
    return identifier;
}

}  // namespace FullCleanerKit
