/*
 * Lists the swap files named in the kernel's swaps table; a table that cannot be read gives an
 * empty list, not an error.
 */
#include "Platform/SwapFiles.hpp"

#include "Platform/AtomicFile.hpp"

namespace Platform {

std::vector<std::string> parseSwapFiles(std::string_view swaps) {
    std::vector<std::string> files;
    // Starting at the first newline skips the heading line; text without a newline gives no files.
    std::size_t pos = swaps.find('\n');
    while (pos != std::string_view::npos && pos + 1 < swaps.size()) {
        const std::size_t end = swaps.find('\n', pos + 1);
        const std::string_view line =
            swaps.substr(pos + 1, end == std::string_view::npos ? std::string_view::npos : end - pos - 1);
        const std::string_view name = line.substr(0, line.find_first_of(" \t"));
        if (line.find("file") != std::string_view::npos && !name.empty()) files.emplace_back(name);
        pos = end;
    }
    return files;
}

std::vector<std::string> readSwapFiles(const SystemRoots& roots) {
    const auto swaps = readFile(roots.proc / "swaps");
    return swaps ? parseSwapFiles(*swaps) : std::vector<std::string>{};
}

}  // namespace Platform
