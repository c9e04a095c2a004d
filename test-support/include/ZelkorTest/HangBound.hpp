#pragma once

#include <chrono>

namespace ZelkorTest {

/// How long a test waits for what it checks (a reply, a signal, a file, a row on screen)
/// before it calls the wait a hang. Only a hang reaches it: a loaded machine (every
/// processor busy, the disk saturated, memory short) makes a wait slower, never wrong,
/// so no test may pass or fail on how long the machine took. The shell tests use the
/// same figure: the build reads it from this line (ZELKOR_TEST_WAIT_SECONDS) and hands it
/// to them as ZELKOR_HANG_SECONDS (bench/lib-proc-cost.sh's bench_hang_seconds).
/// Three minutes was reached without a hang: the whole suite beside stress-ng and the
/// sanitized suite took the benchmark screen's Run All of small workloads to 175–181 s.
inline constexpr std::chrono::seconds hangBound{600};

/// hangBound in milliseconds, for Qt's waits that take an int.
inline constexpr int hangBoundMs = static_cast<int>(std::chrono::milliseconds(hangBound).count());

}  // namespace ZelkorTest
