#pragma once

#include "BaseKit/WorkerPool.hpp"

namespace ZelkorPro {

/// Named thread sets for work that may wait long: a server that never answers, a
/// daemon that hangs, a command that waits for a password. Such work must not hold
/// `BaseKit::WorkerPool::shared()`, which has only as many threads as cores (two on
/// a two-core machine) and carries the short work of every screen. Each set is created
/// on first use and never destroyed: a normal quit waits for its work before main
/// returns (`WorkerPool::settleAll`), and a program ended from inside the event loop
/// (the display lost: Qt calls exit()) must not wait at exit for work nobody cancelled.
/// Work queued for an owner that is gone checks its gate and returns at once.
namespace WorkThreads {

/// HTTP calls of the leaderboard, result sharing, the account session (its check, sign-out,
/// deletion) and the update feed.
BaseKit::WorkerPool& network();

/// The sign-in requests (e-mail code, Google's token exchange, Apple's start): a user
/// waits on each, so none queues behind other network work.
BaseKit::WorkerPool& signIn();

/// Latency probes of the speed-test servers: a pass probes every server of the catalogue
/// at once, each for seconds when it is filtered, and must not hold up the calls above.
/// One thread per catalogue server, created once.
BaseKit::WorkerPool& probes();

/// The privileged daemon's socket, the `systemctl` probes of its install state and
/// the installer run through pkexec.
BaseKit::WorkerPool& helper();

}  // namespace WorkThreads

}  // namespace ZelkorPro
