// libFuzzer entry for the git index reader: any bytes, both object-name lengths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "DiskCleanerKit/GitIndex.hpp"

// Bytes the reader rejects end that pass quietly; an accepted index must have each of its paths in
// the covered set.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t hash : {std::size_t{20}, std::size_t{32}}) {
        if (const auto paths = DiskCleanerKit::readIndexPaths(bytes, hash)) {
            const auto covered = DiskCleanerKit::coveredPaths(*paths);
            for (std::string p : *paths) {
                // coveredPaths drops one trailing "/", so "dir/" has to be looked up as "dir".
                if (!p.empty() && p.back() == '/') p.pop_back();
                if (!covered.count(p)) __builtin_trap();
            }
        }
    }
    return 0;
}
