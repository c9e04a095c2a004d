#include "BenchmarkKit/BlasThreads.hpp"

#include <mutex>
#include <vector>

#include <cblas.h>

namespace BenchmarkKit {

namespace {

/// The open scopes: concurrent scopes that ask for the count in force share its
/// entry; a scope that asks for another count (a workload inside a runner's scope)
/// opens an entry of its own, which gives the count back when it closes.
struct Entry {
    int threads = 0;
    int open = 0;
    int saved = 0;
};

struct ScopeState {
    std::mutex mutex;
    std::vector<Entry> entries;
};

ScopeState& scopeState() {
    static ScopeState state;
    return state;
}

}  // namespace

BlasThreadScope::BlasThreadScope(int threads) {
    threads = threads < 1 ? 1 : threads;
    auto& state = scopeState();
    std::lock_guard lock(state.mutex);
    if (!state.entries.empty() && state.entries.back().threads == threads) {
        ++state.entries.back().open;
        return;
    }
    state.entries.push_back({threads, 1, openblas_get_num_threads()});
    openblas_set_num_threads(threads);
}

BlasThreadScope::~BlasThreadScope() {
    auto& state = scopeState();
    std::lock_guard lock(state.mutex);
    if (state.entries.empty()) return;
    Entry& top = state.entries.back();
    if (--top.open > 0) return;
    openblas_set_num_threads(top.saved);
    state.entries.pop_back();
}

int BlasThreadScope::machineThreads() {
    const int procs = openblas_get_num_procs();
    return procs < 1 ? 1 : procs;
}

int BlasThreadScope::currentThreads() { return openblas_get_num_threads(); }

}  // namespace BenchmarkKit
