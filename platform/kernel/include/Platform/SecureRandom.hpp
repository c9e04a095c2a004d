#pragma once

#include <cstddef>

namespace Platform {

/// Fills `size` bytes at `data` from the kernel's cryptographically secure generator
/// (getrandom), waiting for it to be seeded at boot and going on after interrupted
/// calls. False when the kernel refuses (a seccomp filter, a kernel without the call):
/// the bytes are then not all random and the caller must not use them as such.
bool fillSecureRandom(void* data, std::size_t size);

}  // namespace Platform
