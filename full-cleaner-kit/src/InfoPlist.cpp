// Reads the Info.plist files of application bundles: the cleaner's very job.
#include "FullCleanerKit/InfoPlist.hpp"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "Platform/BoundedFile.hpp"

namespace FullCleanerKit {

// A null result means the data was no usable dictionary, while an empty map means a dictionary
// without string values. Values of other types and nested containers are skipped, not converted.
std::optional<std::map<std::string, std::string>> parseInfoPlist(std::string_view data) {
    // The upper bound also keeps the cast to uint32_t below lossless: 1 << 20 is 1048576.
    if (data.empty() || data.size() > infoPlistSizeLimit) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    if (root == nullptr) return std::nullopt;
    // Owns the tree on every return below; the value nodes met in the loop belong to it and are
    // not freed singly.
    std::unique_ptr<void, void (*)(plist_t)> guard(root, plist_free);
    if (plist_get_node_type(root) != PLIST_DICT) return std::nullopt;
    std::map<std::string, std::string> out;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(root, &iter);
    if (iter == nullptr) return out;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root, iter, &key, &value);
        // A null key is how the iterator reports the end of the dictionary.
        if (key == nullptr) break;
        if (value != nullptr && plist_get_node_type(value) == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(value, &text);
            if (text != nullptr) {
                out[key] = text;
                // The key and the text are copies the library allocated for the caller, so each is
                // released once the map holds its own.
                std::free(text);
            }
        }
        std::free(key);
    }
    std::free(iter);
    return out;
}

// An unreadable file, an unparsable one and a missing or non-string identifier all give the same
// empty result.
std::optional<std::string> readBundleIdentifier(const std::filesystem::path& path) {
    const auto data = Platform::readBoundedFile(path, infoPlistSizeLimit);
    if (!data) return std::nullopt;
    const auto values = parseInfoPlist(*data);
    if (!values) return std::nullopt;
    const auto identifier = values->find("CFBundleIdentifier");
    if (identifier == values->end()) return std::nullopt;
    return identifier->second;
}

}  // namespace FullCleanerKit
