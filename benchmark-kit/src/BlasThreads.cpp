#include "BenchmarkKit/BlasThreads.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include <cblas.h>

#include "BenchmarkKit/WorkSplit.hpp"

namespace BenchmarkKit {

namespace {

/// The open scopes in the order they were opened, and the count the process had
/// before the first of them.
struct ScopeState {
    struct Entry {
        std::uint64_t id = 0;
        int threads = 0;
    };
    std::mutex mutex;
    std::vector<Entry> open;
    std::uint64_t nextId = 0;
    int before = 0;
};

ScopeState& scopeState() {
    // Never destroyed: a run still going on a worker thread while the program exits may
    // open or close a scope after the statics are being torn down.
    static ScopeState& state = *new ScopeState;
    return state;
}

void apply(int threads) {
    if (openblas_get_num_threads() != threads) openblas_set_num_threads(threads);
}

}  // namespace

BlasThreadScope::BlasThreadScope(int threads) {
    threads = threads < 1 ? 1 : threads;
    auto& state = scopeState();
    std::lock_guard lock(state.mutex);
    if (state.open.empty()) state.before = openblas_get_num_threads();
    m_id = ++state.nextId;
    state.open.push_back({m_id, threads});
    apply(threads);
}

BlasThreadScope::~BlasThreadScope() {
    auto& state = scopeState();
    std::lock_guard lock(state.mutex);
    const auto own = std::find_if(state.open.begin(), state.open.end(), [&](const auto& e) { return e.id == m_id; });
    if (own == state.open.end()) return;
    state.open.erase(own);
    apply(state.open.empty() ? state.before : state.open.back().threads);
}

int BlasThreadScope::machineThreads() {
    const int procs = openblas_get_num_procs();
    return std::clamp(activeProcessorCount(), 1, procs < 1 ? 1 : procs);
}

int BlasThreadScope::currentThreads() { return openblas_get_num_threads(); }

}  // namespace BenchmarkKit
