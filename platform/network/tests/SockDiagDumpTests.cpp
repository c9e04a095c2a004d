#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "SockDiagDump.hpp"

namespace {

using Platform::SockDiag::Dump;

// How the outcomes of several dumps add up: a refused request is left out, a failed
// one ends the walk, and nothing but refusals is no answer.
TEST(SockDiagDumpAll, RefusedRequestsAreLeftOutAndAFailureEndsTheWalk) {
    struct Case {
        std::vector<Dump> outcomes;
        bool answered;
        std::size_t asked;
    };
    const Case cases[] = {
        {{Dump::done, Dump::done}, true, 2},
        {{Dump::refused, Dump::done, Dump::refused, Dump::done}, true, 4},
        {{Dump::refused, Dump::refused}, false, 2},
        {{Dump::done, Dump::failed, Dump::done}, false, 2},
        {{}, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> sequences;
        const bool answered =
            Platform::SockDiag::dumpAll(c.outcomes.size(), [&](std::size_t n, std::uint32_t seq) {
                sequences.push_back(seq);
                return c.outcomes[n];
            });
        EXPECT_EQ(answered, c.answered) << c.outcomes.size();
        ASSERT_EQ(sequences.size(), c.asked);
        // Each request gets a sequence number of its own, so late answers of one are not read as the next's.
        for (std::size_t i = 0; i < sequences.size(); ++i) EXPECT_EQ(sequences[i], i + 1);
    }
}

}  // namespace
