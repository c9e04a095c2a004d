#include <gtest/gtest.h>

#include <cstdlib>

#include "MonitorKit/ANESampler.hpp"
#include "MonitorKit/GPUSampler.hpp"
#include "MonitorKit/ProcessScanner.hpp"

using namespace MonitorKit;

namespace {

// A monitor's loop thread may still be inside a pass when the process leaves through
// exit(): the destructors of statics then run under it. A handler registered before the
// samplers exist runs after every static made later is destroyed, so it samples exactly
// as such a thread would.
int sampleWhileTheProcessExits() {
    std::atexit([] {
        GPUSampler::shared().sample();
        ANESampler::shared().sample();
        ProcessScanner::shared().scan();
    });
    GPUSampler::shared().sample();
    ANESampler::shared().sample();
    ProcessScanner::shared().scan();
    std::exit(0);
}

}  // namespace

TEST(SharedSamplers, OutliveTheDestructorsThatExitRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(sampleWhileTheProcessExits(), ::testing::ExitedWithCode(0), "");
}
