/*
 * Closes the descriptor held, if any, before taking the new one.
 */
#include "Platform/UniqueFd.hpp"

#include <unistd.h>

namespace Platform {

void UniqueFd::reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
}

}  // namespace Platform
