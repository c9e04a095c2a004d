#pragma once

#include <memory>
#include <utility>

#include "Platform/Executor.hpp"

namespace FullCleanerKit::Engine {

/// Runs `work` on `workers` and hands its value to `done` on `owner`, unless the engine
/// that `alive` guards went away (or was marked dead) meanwhile. The cleaning engines
/// of the storage kits share this one hand-off between their threads.
template <typename Work, typename Done>
void offload(Platform::Executor& owner, Platform::Executor& workers, const std::shared_ptr<bool>& alive, Work work,
             Done done) {
    std::weak_ptr<bool> guard = alive;
    Platform::Executor* back = &owner;
    workers.post([guard, back, work = std::move(work), done = std::move(done)]() mutable {
        auto value = work();
        back->post([guard, done = std::move(done), value = std::move(value)]() mutable {
            const auto token = guard.lock();
            if (token && *token) done(std::move(value));
        });
    });
}

}  // namespace FullCleanerKit::Engine
