#pragma once

#include <atomic>
#include <memory>

namespace BaseKit {

/// A cancellation flag shared between the caller of long work and the work itself.
/// Copies share the flag; cancelling is one-way and thread-safe.
class CancellationToken {
public:
    CancellationToken() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}
    void cancel() const { m_flag->store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_flag->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

}  // namespace BaseKit
