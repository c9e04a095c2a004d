/*
 * Measures memory throughput in three ways: copying a 128 MiB block, adding a constant to 128 MiB
 * of words, and reading a 64 MiB table at scattered positions. Each measurement prepares its data
 * before the first clock reading, so setup is not timed, and passes a sum of what it produced to
 * benchmarkSink so that the work has a use. The single-thread and cooperative variants do the same
 * total work and therefore report the same fixed amount to finished().
 */
#include "BenchmarkKit/MemoryWorkloads.hpp"

#include <cstring>
#include <vector>

#include "BenchmarkKit/BenchmarkPrimitives.hpp"
#include "BenchmarkKit/BenchmarkRandom.hpp"
#include "BenchmarkKit/IntegerWorkloads.hpp"
#include "BenchmarkKit/WorkSplit.hpp"

namespace BenchmarkKit {

namespace {

constexpr std::size_t streamBytes = 134'217'728;
constexpr std::size_t streamWords = streamBytes / 8;
constexpr int copyIterations = 50;
// 50 copies of 128 MiB make 6400 MiB. The rate is worked out from this figure, so it has to change
// together with copyIterations or streamBytes.
constexpr double copyMiB = 6400;
constexpr int scalePasses = 40;
// 40 passes over 128 MiB cover 5120 MiB; the figure is twice that, which counts each word once as
// read and once as written. The copy figure counts its block only once.
constexpr double scaleMiB = 10240;
// 2^23 words. The shift in randomAccessIndices is tied to this exact size.
constexpr std::size_t tableWords = 8'388'608;
constexpr std::int64_t readCount = 50'000'000;
constexpr double readMillions = 50;

std::uint64_t byteSum(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t sum = 0;
    for (auto b : bytes) sum += b;
    return sum;
}

std::vector<std::uint64_t> randomWords(std::size_t count) {
    std::vector<std::uint64_t> words(count);
    BenchmarkRandom random(cpuWorkloadSeed);
    for (auto& w : words) w = random.next();
    return words;
}

std::uint64_t wrappingSum(const std::vector<std::uint64_t>& words) {
    std::uint64_t sum = 0;
    for (auto w : words) sum += w;
    return sum;
}

// Works in place on the half-open range [begin, end), so two chunks that meet at a boundary share
// no word.
void scale(std::uint64_t* words, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) words[i] += streamScaleConstant;
}

// There is no bounds check: every index must lie below the table's length. The sum wraps on
// overflow, which is well defined for unsigned values.
std::uint64_t gather(const std::uint64_t* table, const std::uint32_t* index, std::int64_t begin, std::int64_t end) {
    std::uint64_t sum = 0;
    for (std::int64_t i = begin; i < end; ++i) sum += table[index[i]];
    return sum;
}

}  // namespace

// Shifting a 64-bit value right by 41 leaves 23 bits, so the indices run from 0 to 8,388,607, the
// last word of the table. The positions start at tableWords + 1, past the number of draws
// randomWords makes for the table from the same seed.
std::vector<std::uint32_t> randomAccessIndices(std::size_t count) {
    std::vector<std::uint32_t> index(count);
    for (std::size_t i = 0; i < count; ++i)
        index[i] = static_cast<std::uint32_t>(BenchmarkRandom::valueAt(cpuWorkloadSeed, tableWords + 1 + i) >> 41);
    return index;
}

Measurement StreamCopyWorkload::measure() const {
    const auto source = randomBytes(streamBytes);
    // The zero fill writes the whole block once, so its first-touch page faults happen before the
    // clock starts.
    std::vector<std::uint8_t> destination(streamBytes, 0);
    const double t0 = monotonicSeconds();
    for (int i = 0; i < copyIterations; ++i) {
        // Polled before each 128 MiB copy; a cancelled run returns noWork() instead of a rate from
        // part of the copies.
        if (benchmarkIsCancelled()) return noWork();
        std::memcpy(destination.data(), source.data(), streamBytes);
    }
    const double t1 = monotonicSeconds();
    benchmarkSink(byteSum(destination));
    return finished(copyMiB, t0, t1);
}

Measurement StreamCopyWorkload::runCooperative(int threads) const {
    const auto source = randomBytes(streamBytes);
    std::vector<std::uint8_t> destination(streamBytes, 0);
    ParallelTeam team(teamSizeFor(threads));
    const double t0 = monotonicSeconds();
    for (int i = 0; i < copyIterations; ++i) {
        // The chunks copy without a lock, so their ranges must not overlap, and perform has to
        // wait for all of them before the next round or clock reading.
        team.perform(threads, [&](std::int64_t c) {
            const WorkRange r = tailSplit(static_cast<std::int64_t>(streamBytes), threads, c);
            std::memcpy(destination.data() + r.begin, source.data() + r.begin, static_cast<std::size_t>(r.size()));
        });
    }
    const double t1 = monotonicSeconds();
    benchmarkSink(byteSum(destination));
    return finished(copyMiB, t0, t1);
}

bool StreamCopyWorkload::validate() const {
    std::vector<std::uint8_t> source(256), destination(256, 0);
    // Each byte value occurs once. The destination starts as zeros, so a copy that did nothing
    // would differ from index 1 on.
    for (int i = 0; i < 256; ++i) source[i] = static_cast<std::uint8_t>(i);
    std::memcpy(destination.data(), source.data(), source.size());
    return destination == source;
}

Measurement StreamScaleWorkload::measure() const {
    auto words = randomWords(streamWords);
    const double t0 = monotonicSeconds();
    for (int pass = 0; pass < scalePasses; ++pass) {
        if (benchmarkIsCancelled()) return noWork();
        scale(words.data(), 0, words.size());
    }
    const double t1 = monotonicSeconds();
    benchmarkSink(wrappingSum(words));
    return finished(scaleMiB, t0, t1);
}

Measurement StreamScaleWorkload::runCooperative(int threads) const {
    auto words = randomWords(streamWords);
    ParallelTeam team(teamSizeFor(threads));
    const double t0 = monotonicSeconds();
    for (int pass = 0; pass < scalePasses; ++pass) {
        team.perform(threads, [&](std::int64_t c) {
            const WorkRange r = tailSplit(static_cast<std::int64_t>(streamWords), threads, c);
            scale(words.data(), static_cast<std::size_t>(r.begin), static_cast<std::size_t>(r.end));
        });
    }
    const double t1 = monotonicSeconds();
    benchmarkSink(wrappingSum(words));
    return finished(scaleMiB, t0, t1);
}

bool StreamScaleWorkload::validate() const {
    // Starting from 1, one pass must leave streamScaleConstant + 1 in each word, which is the
    // literal compared below.
    std::vector<std::uint64_t> words(16, 1);
    scale(words.data(), 0, words.size());
    for (auto w : words)
        if (w != 0xDEADBEEFCAFEBABFULL) return false;
    return true;
}

Measurement RandomAccessWorkload::measure() const {
    const auto table = randomWords(tableWords);
    const auto index = randomAccessIndices(readCount);
    const double t0 = monotonicSeconds();
    std::uint64_t sum = 0;
    // Polling once per 8192 reads keeps the check out of the inner loop. 50,000,000 reads make
    // 6103 full blocks and a last one of 4224, which std::min cuts to size.
    for (std::int64_t i = 0; i < readCount; i += 8192) {
        if (benchmarkIsCancelled()) return noWork();
        sum += gather(table.data(), index.data(), i, std::min(readCount, i + 8192));
    }
    const double t1 = monotonicSeconds();
    benchmarkSink(sum);
    return finished(readMillions, t0, t1);
}

Measurement RandomAccessWorkload::runCooperative(int threads) const {
    const auto table = randomWords(tableWords);
    const auto index = randomAccessIndices(readCount);
    ParallelTeam team(teamSizeFor(threads));
    const double t0 = monotonicSeconds();
    team.perform(threads, [&](std::int64_t c) {
        const WorkRange r = spreadSplit(readCount, threads, c);
        // Each chunk hands over its own sum, so the threads share no accumulator, but
        // benchmarkSink is called from several threads.
        benchmarkSink(gather(table.data(), index.data(), r.begin, r.end));
    });
    const double t1 = monotonicSeconds();
    return finished(readMillions, t0, t1);
}

}  // namespace BenchmarkKit
