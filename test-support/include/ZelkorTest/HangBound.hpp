#pragma once

#include <chrono>

namespace ZelkorTest {

/// How long a test waits for what it checks (a reply, a signal, a file, a row on screen)
/// before it calls the wait a hang. Only a hang reaches it: a loaded machine (every
/// processor busy, the disk saturated, memory short) makes a wait slower, never wrong,
/// so no test may pass or fail on how long the machine took. The shell tests use the
/// same figure (bench/lib-proc-cost.sh's bench_hang_seconds, ZELKOR_HANG_SECONDS); both
/// come from the build's ZELKOR_TEST_WAIT_SECONDS.
#ifndef ZELKOR_TEST_WAIT_SECONDS
#define ZELKOR_TEST_WAIT_SECONDS 180
#endif
inline constexpr std::chrono::seconds hangBound{ZELKOR_TEST_WAIT_SECONDS};

/// hangBound in milliseconds, for Qt's waits that take an int.
inline constexpr int hangBoundMs = static_cast<int>(std::chrono::milliseconds(hangBound).count());

}  // namespace ZelkorTest
