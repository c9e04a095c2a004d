/*
 * Times three memory access patterns: copying a buffer in bulk, adding a constant to each word of
 * a buffer, and summing table words at random positions. Each measure() builds its data first,
 * reads the clock around the passes alone, and then hands a sum of the results to benchmarkSink,
 * so that the timed work has a use. The cooperative runs divide the same amount of work into one
 * chunk per requested thread, on a ParallelTeam made before the clock starts. A cancelled
 * measure() returns noWork(); the cooperative loops make no such check.
 */
#include "BenchmarkKit/MemoryWorkloads.hpp"

#include <bit>
#include <cstring>
#include <vector>

#include "BenchmarkKit/BenchmarkPrimitives.hpp"
#include "BenchmarkKit/BenchmarkRandom.hpp"
#include "BenchmarkKit/IntegerWorkloads.hpp"
#include "BenchmarkKit/WorkSplit.hpp"

namespace BenchmarkKit {

namespace {

constexpr std::int64_t streamBytes = 134'217'728;
constexpr int copyIterations = 50;
constexpr int scalePasses = 40;
constexpr std::int64_t readCount = 50'000'000;
constexpr double mebibyte = 1'048'576;

/// The streams' buffer: whole words, as the scale pass works on words.
std::size_t streamBytesFor(const WorkloadScale& scale) {
    // The word count is scaled first and multiplied after, so the result is a multiple of 8 at
    // every scale: 16,777,216 words make the full 134,217,728 bytes.
    return static_cast<std::size_t>(scale.of(streamBytes / 8) * 8);
}

/// The random-access table stays a power of two, so that a shifted generator
/// output is a position in it.
std::size_t tableWordsFor(const WorkloadScale& scale) {
    // Rounds down, so the table never exceeds the scaled size: 1,000,000 words would become
    // 524,288.
    return std::bit_floor(static_cast<std::size_t>(scale.of(randomAccessTableWords, 1024)));
}

std::uint64_t byteSum(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t sum = 0;
    for (auto b : bytes) sum += b;
    return sum;
}

// The generator starts from the same seed at each call, so equal counts give equal contents in
// single and cooperative runs.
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

// Touches only [begin, end), so chunks that do not overlap can run on different threads without a
// lock. The unsigned addition wraps modulo 2^64.
void addScaleConstant(std::uint64_t* words, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) words[i] += streamScaleConstant;
}

/// Every pass reads and writes each word once.
double scaleAmount(std::size_t words) { return scalePasses * 2 * static_cast<double>(words) * 8 / mebibyte; }

// Positions are not checked: each index must be below the table's word count, which
// randomAccessIndices ensures when given that same count.
std::uint64_t gather(const std::uint64_t* table, const std::uint32_t* index, std::int64_t begin, std::int64_t end) {
    std::uint64_t sum = 0;
    for (std::int64_t i = begin; i < end; ++i) sum += table[index[i]];
    return sum;
}

}  // namespace

// Keeps the top bits of each 64-bit generator value as a table position. For 1,024 words
// countr_zero gives 10, the shift is 54, and the ten bits left span 0 to 1,023. The table size
// must be a power of two and at least 2, as one word would mean a shift by all 64 bits.
std::vector<std::uint32_t> randomAccessIndices(std::size_t count, std::size_t tableWords) {
    const int shift = 64 - std::countr_zero(tableWords);
    std::vector<std::uint32_t> index(count);
    // The generator positions used here start past tableWords, the number of draws that fill a
    // table of that size from the same seed.
    for (std::size_t i = 0; i < count; ++i)
        index[i] = static_cast<std::uint32_t>(BenchmarkRandom::valueAt(cpuWorkloadSeed, tableWords + 1 + i) >> shift);
    return index;
}

Measurement StreamCopyWorkload::measure() const {
    const std::size_t bytes = streamBytesFor(scale());
    const auto source = randomBytes(bytes);
    // Filling the destination writes to its memory before the clock starts, so the first timed
    // copy does not pay for touching it the first time.
    std::vector<std::uint8_t> destination(bytes, 0);
    const double t0 = monotonicSeconds();
    for (int i = 0; i < copyIterations; ++i) {
        if (benchmarkIsCancelled()) return noWork();
        std::memcpy(destination.data(), source.data(), bytes);
    }
    const double t1 = monotonicSeconds();
    benchmarkSink(byteSum(destination));
    return finished(copyIterations * static_cast<double>(bytes) / mebibyte, t0, t1);
}

Measurement StreamCopyWorkload::runCooperative(int threads) const {
    const std::size_t bytes = streamBytesFor(scale());
    const auto source = randomBytes(bytes);
    std::vector<std::uint8_t> destination(bytes, 0);
    ParallelTeam team(teamSizeFor(threads));
    const double t0 = monotonicSeconds();
    for (int i = 0; i < copyIterations; ++i) {
        // There are as many chunks as requested threads, but the team is capped at the active
        // processors: with 16 chunks on 8 processors, threads take further chunks as they become
        // free. perform returns once every chunk has ended, so passes never overlap.
        team.perform(threads, [&](std::int64_t c) {
            // The last chunk takes the remainder: 10 bytes in 4 chunks split as 2, 2, 2 and 4.
            const WorkRange r = tailSplit(static_cast<std::int64_t>(bytes), threads, c);
            std::memcpy(destination.data() + r.begin, source.data() + r.begin, static_cast<std::size_t>(r.size()));
        });
    }
    const double t1 = monotonicSeconds();
    benchmarkSink(byteSum(destination));
    return finished(copyIterations * static_cast<double>(bytes) / mebibyte, t0, t1);
}

bool StreamCopyWorkload::validate() const {
    std::vector<std::uint8_t> source(256), destination(256, 0);
    for (int i = 0; i < 256; ++i) source[i] = static_cast<std::uint8_t>(i);
    std::memcpy(destination.data(), source.data(), source.size());
    return destination == source;
}

Measurement StreamScaleWorkload::measure() const {
    auto words = randomWords(streamBytesFor(scale()) / 8);
    const double t0 = monotonicSeconds();
    for (int pass = 0; pass < scalePasses; ++pass) {
        if (benchmarkIsCancelled()) return noWork();
        addScaleConstant(words.data(), 0, words.size());
    }
    const double t1 = monotonicSeconds();
    benchmarkSink(wrappingSum(words));
    return finished(scaleAmount(words.size()), t0, t1);
}

Measurement StreamScaleWorkload::runCooperative(int threads) const {
    auto words = randomWords(streamBytesFor(scale()) / 8);
    ParallelTeam team(teamSizeFor(threads));
    const double t0 = monotonicSeconds();
    for (int pass = 0; pass < scalePasses; ++pass) {
        team.perform(threads, [&](std::int64_t c) {
            const WorkRange r = tailSplit(static_cast<std::int64_t>(words.size()), threads, c);
            addScaleConstant(words.data(), static_cast<std::size_t>(r.begin), static_cast<std::size_t>(r.end));
        });
    }
    const double t1 = monotonicSeconds();
    benchmarkSink(wrappingSum(words));
    return finished(scaleAmount(words.size()), t0, t1);
}

bool StreamScaleWorkload::validate() const {
    std::vector<std::uint64_t> words(16, 1);
    addScaleConstant(words.data(), 0, words.size());
    // The words started at 1, so the expected value is the scale constant plus one.
    for (auto w : words)
        if (w != 0xDEADBEEFCAFEBABFULL) return false;
    return true;
}

Measurement RandomAccessWorkload::measure() const {
    const std::size_t tableWords = tableWordsFor(scale());
    const std::int64_t reads = scale().of(readCount);
    const auto table = randomWords(tableWords);
    const auto index = randomAccessIndices(static_cast<std::size_t>(reads), tableWords);
    const double t0 = monotonicSeconds();
    std::uint64_t sum = 0;
    // Blocks of 8,192 reads keep the cancellation check out of the inner loop. The last block may
    // be shorter: 20,000 reads end with 16,384 to 20,000.
    for (std::int64_t i = 0; i < reads; i += 8192) {
        if (benchmarkIsCancelled()) return noWork();
        sum += gather(table.data(), index.data(), i, std::min(reads, i + 8192));
    }
    const double t1 = monotonicSeconds();
    benchmarkSink(sum);
    return finished(static_cast<double>(reads) / 1e6, t0, t1);
}

Measurement RandomAccessWorkload::runCooperative(int threads) const {
    const std::size_t tableWords = tableWordsFor(scale());
    const std::int64_t reads = scale().of(readCount);
    const auto table = randomWords(tableWords);
    const auto index = randomAccessIndices(static_cast<std::size_t>(reads), tableWords);
    ParallelTeam team(teamSizeFor(threads));
    const double t0 = monotonicSeconds();
    team.perform(threads, [&](std::int64_t c) {
        // The remainder goes one read each to the first chunks, so 10 reads in 4 chunks split as
        // 3, 3, 2 and 2. Each chunk hands over its own sum, which spares the threads a shared
        // total.
        const WorkRange r = spreadSplit(reads, threads, c);
        benchmarkSink(gather(table.data(), index.data(), r.begin, r.end));
    });
    const double t1 = monotonicSeconds();
    return finished(static_cast<double>(reads) / 1e6, t0, t1);
}

}  // namespace BenchmarkKit
