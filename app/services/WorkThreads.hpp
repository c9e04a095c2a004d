#pragma once

#include "Platform/WorkerPool.hpp"

namespace ZelkorPro {

/// Named thread sets for work that may wait long: a server that never answers, a
/// daemon that hangs, a command that waits for a password. Such work must not hold
/// `Platform::WorkerPool::shared()`, which has only as many threads as cores (two on
/// a two-core machine) and carries the short work of every screen. Each set is created
/// on first use and joined at exit after finishing what is queued, so work queued for
/// an owner that is gone should check its gate and return at once.
namespace WorkThreads {

/// HTTP calls and latency probes (leaderboard, result sharing, account, server pings):
/// a bounded set, so a refresh of every server's ping never starts a thread per server.
Platform::WorkerPool& network();

/// The privileged daemon's socket, the `systemctl` probes of its install state and
/// the installer run through pkexec.
Platform::WorkerPool& helper();

}  // namespace WorkThreads

}  // namespace ZelkorPro
