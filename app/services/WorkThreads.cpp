#include "WorkThreads.hpp"

#include "NetworkTestKit/SpeedtestServer.hpp"

namespace ZelkorPro::WorkThreads {

Platform::WorkerPool& network() {
    static Platform::WorkerPool pool(4, "zp-network");
    return pool;
}

Platform::WorkerPool& signIn() {
    // One request of the account section at a time, one of a browser sign-in beside it.
    static Platform::WorkerPool pool(2, "zp-signin");
    return pool;
}

Platform::WorkerPool& probes() {
    // The picker probes every server of the catalogue at the same time, so a pass lasts as
    // long as its slowest probe (seconds when a server is filtered), never more threads
    // than there are servers.
    static Platform::WorkerPool pool(NetworkTestKit::SpeedtestServer::bundled().size(), "zp-probes");
    return pool;
}

Platform::WorkerPool& helper() {
    // One for a client's socket calls, one for a probe, one for an installer waiting on
    // the password prompt: none of them waits behind another kind.
    static Platform::WorkerPool pool(3, "zp-helper");
    return pool;
}

}  // namespace ZelkorPro::WorkThreads
