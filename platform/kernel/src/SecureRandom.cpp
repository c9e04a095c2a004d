/*
 * Fills a caller's buffer with random bytes from the kernel's getrandom.
 */
#include "Platform/SecureRandom.hpp"

#include <sys/random.h>

#include <cerrno>

namespace Platform {

bool fillSecureRandom(void* data, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(data);
    std::size_t filled = 0;
    while (filled < size) {
        // May deliver fewer bytes than asked or fail with EINTR; either way the loop resumes at
        // `filled`.
        const ssize_t got = ::getrandom(bytes + filled, size - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace Platform
