#include "WorkThreads.hpp"

#include "NetworkTestKit/SpeedtestServer.hpp"

namespace ZelkorPro::WorkThreads {

BaseKit::WorkerPool& network() {
    static auto* pool = new BaseKit::WorkerPool(4, "zp-network");
    return *pool;
}

BaseKit::WorkerPool& signIn() {
    // One request of the account section at a time, one of a browser sign-in beside it.
    static auto* pool = new BaseKit::WorkerPool(2, "zp-signin");
    return *pool;
}

BaseKit::WorkerPool& probes() {
    // The picker probes every server of the catalogue at the same time, so a pass lasts as
    // long as its slowest probe (seconds when a server is filtered), never more threads
    // than there are servers.
    static auto* pool =
        new BaseKit::WorkerPool(NetworkTestKit::SpeedtestServer::bundled().size(), "zp-probes");
    return *pool;
}

BaseKit::WorkerPool& helper() {
    // One for a client's socket calls, one for a probe, one for an installer waiting on
    // the password prompt: none of them waits behind another kind.
    static auto* pool = new BaseKit::WorkerPool(3, "zp-helper");
    return *pool;
}

}  // namespace ZelkorPro::WorkThreads
