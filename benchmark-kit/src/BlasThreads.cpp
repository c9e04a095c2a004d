#include "BenchmarkKit/BlasThreads.hpp"

#include <mutex>

#include <cblas.h>

namespace BenchmarkKit {

namespace {

struct ScopeState {
    std::mutex mutex;
    int open = 0;
    int saved = 0;
};

ScopeState& scopeState() {
    static ScopeState state;
    return state;
}

}  // namespace

BlasThreadScope::BlasThreadScope(int threads) {
    auto& state = scopeState();
    std::lock_guard lock(state.mutex);
    if (state.open++ == 0) {
        state.saved = openblas_get_num_threads();
        openblas_set_num_threads(threads < 1 ? 1 : threads);
    }
}

BlasThreadScope::~BlasThreadScope() {
    auto& state = scopeState();
    std::lock_guard lock(state.mutex);
    if (--state.open == 0) openblas_set_num_threads(state.saved);
}

int BlasThreadScope::machineThreads() {
    const int procs = openblas_get_num_procs();
    return procs < 1 ? 1 : procs;
}

int BlasThreadScope::currentThreads() { return openblas_get_num_threads(); }

}  // namespace BenchmarkKit
