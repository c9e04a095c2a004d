#pragma once

#include <optional>

namespace Platform {

/// The processor the calling thread is running on at this moment; absent when the
/// kernel cannot say. By the time the caller looks at it the thread may have moved.
std::optional<int> callingThreadProcessor();

/// Keeps the calling thread, and it alone, on `processor` from now on (its affinity
/// mask becomes that one processor). True only when the mask read back afterwards is
/// exactly that processor; on a refusal (a processor outside the thread's control
/// group, offline, out of range) the thread's mask is left as it was.
bool keepCallingThreadOn(int processor);

}  // namespace Platform
