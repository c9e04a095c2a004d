/*
 * Checks how raw GPU and neural accelerator figures are turned into readings, and how the text
 * naming an accelerator client is written and read back. Figures out of range are handled field by
 * field: some reject the reading, some are clamped, some are left absent, and the tests pin which
 * is which. The label tests run the sampler's writer and the separate parser against each other,
 * so a change of format has to be made in both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/DrmGpuStats.hpp"
#include "MonitorKit/ANEClientLabel.hpp"
#include "MonitorKit/ANESampler.hpp"
#include "MonitorKit/GPUSampler.hpp"

using namespace MonitorKit;

namespace {

TEST(GPUReading, FromStatistics) {
    EXPECT_TRUE(GPUReading::fromStatistics({{"Device Utilization %", 100.0}}));
    EXPECT_TRUE(GPUReading::fromStatistics({{"Device Utilization %", std::int64_t{0}}}));
    // The device load is the one required figure: outside 0 to 100, not a number or given as text,
    // it voids the whole reading. Both ends of the range are accepted.
    for (GPUStatisticValue bad : {GPUStatisticValue(101.0), GPUStatisticValue(-1.0), GPUStatisticValue(std::nan("")),
                                  GPUStatisticValue(std::string("50"))}) {
        EXPECT_FALSE(GPUReading::fromStatistics({{"Device Utilization %", bad}}));
    }
    EXPECT_FALSE(GPUReading::fromStatistics({}));

    // The other figures are treated more loosely: a renderer load of 140 is kept as it is, a
    // negative byte count becomes 0, and a key that was not given stays absent.
    auto reading = GPUReading::fromStatistics({{"Device Utilization %", 40.0},
                                               {"Renderer Utilization %", 140.0},
                                               {"Alloc system memory", -5.0},
                                               {"In use system memory", std::int64_t{4096}}});
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->rendererPercent, 140.0);
    EXPECT_FALSE(reading->tilerPercent);
    EXPECT_EQ(reading->allocatedBytes, 0u);
    EXPECT_EQ(reading->inUseBytes, 4096u);
    EXPECT_DOUBLE_EQ(reading->utilizationFraction(), 0.4);

    // Memory figures that no 64-bit count can hold are dropped, not converted.
    for (double bad : {std::numeric_limits<double>::infinity(), std::nan(""), 1e20}) {
        auto r = GPUReading::fromStatistics({{"Device Utilization %", 1.0}, {"Alloc system memory", bad}});
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->allocatedBytes) << bad;
    }
}

TEST(GPUSampler, BusiestKeepsTheFirstOfEquals) {
    // a and b tie at 35 and differ in the second field, so that field shows which of them was
    // returned.
    GPUReading a{35, 1.0, {}, {}, {}}, b{35, 2.0, {}, {}, {}}, c{60, {}, {}, {}, {}};
    EXPECT_EQ(GPUSampler::busiest({a, b})->rendererPercent, 1.0);
    EXPECT_EQ(GPUSampler::busiest({GPUReading{10, {}, {}, {}, {}}, c})->utilizationPercent, 60);
    EXPECT_FALSE(GPUSampler::busiest({}));
}

TEST(DrmFdinfo, ParsesEngineTimesAndCapacity) {
    // The capacity key also starts with "drm-engine-", so it has to be told apart, or
    // "capacity-video" would count as an engine of its own. Times lose their " ns" suffix.
    auto usage = Platform::parseDrmFdinfo(
        "pos:\t0\ndrm-driver:\txe\ndrm-pdev:\t0000:00:02.0\ndrm-client-id:\t12\n"
        "drm-engine-render:\t123 ns\ndrm-engine-capacity-video:\t2\ndrm-engine-video:\t77 ns\n");
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->driver, "xe");
    EXPECT_EQ(usage->engineNanos.at("render"), 123u);
    EXPECT_EQ(usage->engineNanos.at("video"), 77u);
    EXPECT_EQ(usage->engineCapacity.at("video"), 2u);
    EXPECT_FALSE(Platform::parseDrmFdinfo("pos:\t0\nflags:\t0\n")) << "not a DRM descriptor";
}

TEST(ANEReading, ClampsAndKeepsUnmeasuredFiguresAbsent) {
    auto high = ANEReading::make(130, -2, {}, true);
    EXPECT_EQ(high.utilizationPercent, 100);
    EXPECT_EQ(high.powerWatts, 0);
    // NaN is treated differently per field: as power it becomes 0, as load it leaves the figure
    // absent.
    EXPECT_EQ(ANEReading::make(-4, std::nan(""), {}, true).utilizationPercent, 0);
    EXPECT_EQ(ANEReading::make(-4, std::nan(""), {}, true).powerWatts, 0);
    auto unmeasured = ANEReading::make(std::nullopt, std::nullopt, {"x"}, true);
    EXPECT_FALSE(unmeasured.utilizationPercent);
    EXPECT_FALSE(unmeasured.utilizationFraction());
    EXPECT_FALSE(ANEReading::make(std::nan(""), 1, {}, true).utilizationPercent);
}

TEST(ANESampler, ClientLabels) {
    EXPECT_EQ(ANESampler::clientLabel("pid 412, imageworker"), "imageworker (PID 412)");
    // Pieces are trimmed and empty ones dropped, so the doubled comma still leaves two pieces, a
    // pid and a name.
    EXPECT_EQ(ANESampler::clientLabel(" pid 7 ,, name "), "name (PID 7)");
    EXPECT_EQ(ANESampler::clientLabel("imageworker"), "imageworker");
    // Three pieces do not fit the pid and name form, so the text is passed through unchanged.
    EXPECT_EQ(ANESampler::clientLabel("a, b, c"), "a, b, c");
}

TEST(ANEClientLabel, ReadsBackWhatTheSamplerWrites) {
    struct Case {
        const char* label;
        const char* name;
        std::optional<std::int32_t> pid;
    };
    // Two forms are read: a name with the pid in the last parentheses, and the raw "pid N, name"
    // text, cut at its first comma. A bad pid inside closed parentheses still gives the name
    // before them; a text that fits neither form becomes the name as a whole.
    const Case cases[] = {
        {"Photos (PID 812)", "Photos", 812},
        {"  Baz  (PID -4)", "Baz", -4},
        {"mediaanalysisd (PID abc)", "mediaanalysisd", std::nullopt},
        // A process name may hold parentheses of its own: the pid is in the last ones.
        {"Foo (beta) (PID 5)", "Foo (beta)", 5},
        // A creator text the sampler left as it was (a name with a comma).
        {"pid 77, whisper,d", "whisper,d", 77},
        {"pid 77,, whisperd", "whisperd", 77},
        {"pid 77", "pid 77", std::nullopt},
        {"pid77, x", "pid77, x", std::nullopt},
        {"a, b, c", "a, b, c", std::nullopt},
        {"Bar ) (PID 3", "Bar ) (PID 3", std::nullopt},
        {")(", ")(", std::nullopt},
        {"only,", "only,", std::nullopt},
        {"()", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const ANEClientLabel parsed = parseANEClientLabel(c.label);
        EXPECT_EQ(parsed.name, c.name) << c.label;
        EXPECT_EQ(parsed.pid, c.pid) << c.label;
    }
    // Goes from creator to label, to name and pid, and back to a creator, which must yield the
    // same label. Parentheses within a name must survive this.
    for (const char* creator : {"pid 412, imageworker", "pid 9, Foo (beta)", "pid 3, a"}) {
        const ANEClientLabel back = parseANEClientLabel(ANESampler::clientLabel(creator));
        EXPECT_TRUE(back.pid) << creator;
        // value_or is needed because the check above does not stop the test when the pid is
        // absent.
        EXPECT_EQ(ANESampler::clientLabel("pid " + std::to_string(back.pid.value_or(0)) + ", " + back.name),
                  ANESampler::clientLabel(creator));
    }
}

}  // namespace
