/*
 * Checks the workload kernels against known answers, slower reference calculations or round trips,
 * and the workload objects against failure and cancellation. Inputs come from a generator with a
 * fixed seed, so expected values can be taken straight from positions in its stream. Failure is
 * reported through ordinary return values: a zero size, an empty optional, or a measurement with
 * no work. Cancellation is a process-wide flag that the workloads poll, so a test that sets it has
 * to clear it again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "BenchmarkKit/Benchmark.hpp"
#include "BenchmarkKit/BenchmarkPrimitives.hpp"
#include "BenchmarkKit/IntegerWorkloads.hpp"
#include "BenchmarkKit/MediaWorkloads.hpp"
#include "BenchmarkKit/MemoryWorkloads.hpp"
#include "BenchmarkKit/TextWorkloads.hpp"

using namespace BenchmarkKit;

namespace {

// Returns a view that owns nothing, so the text must outlive it. The callers here pass string
// literals, which last for the whole program.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string hex(std::span<const std::uint8_t> bytes) {
    std::ostringstream out;
    // The leading zero keeps two digits per byte, and the cast is needed because a uint8_t would
    // be printed as a character.
    for (auto b : bytes) out << std::hex << (b < 16 ? "0" : "") << static_cast<int>(b);
    return out.str();
}

// Holds the global cancellation flag for one scope. The destructor clears it even when a test
// returns early, since a flag left set would stop workloads in later tests. It writes false and
// does not restore the earlier value, so these scopes must not be nested.
struct CancelledScope {
    CancelledScope() { benchmarkCancellation.store(true); }
    ~CancelledScope() { benchmarkCancellation.store(false); }
};

}  // namespace

// Every default workload's self-check passes on this machine's libraries.
TEST(WorkloadKernels, EveryDefaultWorkloadValidates) {
    const auto& list = Benchmark::defaultWorkloads();
    // Stops the test on a mismatch, because the loop below uses the same index for both lists.
    ASSERT_EQ(list.size(), 16u);
    const std::vector<std::string> names{"Sort",         "Hash",           "Checksum",     "File Compression",
                                         "Text Processing", "State Machine Tokenizer", "Navigation",
                                         "Video Encoding", "Matrix multiply", "Black-Scholes", "Mandelbrot",
                                         "Photo Filter", "MLP Inference", "Stream copy", "Stream scale",
                                         "Random access"};
    int cooperative = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i]->name(), names[i]);
        EXPECT_TRUE(list[i]->validate()) << list[i]->name();
        if (dynamic_cast<const CooperativeWorkload*>(list[i].get())) ++cooperative;
    }
    EXPECT_EQ(cooperative, 8);
}

TEST(WorkloadKernels, ChecksumAndHash) {
    // The published check value for CRC-32C over these nine digits.
    EXPECT_EQ(crc32c(bytesOf("123456789")), 0xE3069283u);
    EXPECT_EQ(crc32c({}), 0u);
    EXPECT_EQ(hex(sha256(bytesOf("test"))), "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    // Buffers are little-endian words of the generator's stream.
    const auto bytes = randomBytes(16, 1);
    // Stream positions count from 1, and the offset of 1 given to randomBytes skips the first
    // value, so the buffer starts with value 2. Byte 0 is its lowest byte and byte 7 its highest.
    const auto second = BenchmarkRandom::valueAt(cpuWorkloadSeed, 2);
    EXPECT_EQ(bytes[0], static_cast<std::uint8_t>(second));
    EXPECT_EQ(bytes[7], static_cast<std::uint8_t>(second >> 56));
}

TEST(WorkloadKernels, HeapMergeOfSortedChunksIsTheSortedArray) {
    BenchmarkRandom random(cpuWorkloadSeed);
    std::vector<std::int64_t> values(1000);
    for (auto& v : values) v = static_cast<std::int64_t>(random.nextBelow(50)) - 25;  // many ties
    std::vector<std::int64_t> sorted = values;
    std::stable_sort(sorted.begin(), sorted.end());
    // The last chunk takes the remainder: 7 chunks of 142 leave 148 for the last. With 5000 chunks
    // q is 0, so all but the last are empty and the last holds the whole array.
    for (std::int64_t chunks : {1, 3, 7, 999, 5000}) {
        std::vector<std::int64_t> chunked = values;
        const std::int64_t q = 1000 / chunks;
        for (std::int64_t c = 0; c < chunks; ++c) {
            // The split must match the one mergeSortedChunks uses, or its input chunks would not
            // be sorted.
            const auto end = c == chunks - 1 ? 1000 : (c + 1) * q;
            std::stable_sort(chunked.begin() + c * q, chunked.begin() + end);
        }
        EXPECT_EQ(mergeSortedChunks(chunked, chunks), sorted) << chunks;
    }
    // Values at the heap's sentinel still come out in place.
    const std::vector<std::int64_t> extremes{std::numeric_limits<std::int64_t>::max(), 1,
                                             std::numeric_limits<std::int64_t>::min(), 2};
    // The same four values as above, arranged so that each half is already sorted, as the merge
    // requires.
    std::vector<std::int64_t> halves{1, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(), 2};
    auto expected = extremes;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(mergeSortedChunks(halves, 2), expected);
}

TEST(WorkloadKernels, RandomAccessIndexBounds) {
    const auto index = randomAccessIndices(100000);
    // Shifting a 64-bit value right by 41 leaves 23 bits, so an index is below 2^23 = 8,388,608.
    // The first index uses the stream value just after the first 8,388,608.
    EXPECT_EQ(index[0], BenchmarkRandom::valueAt(cpuWorkloadSeed, 8'388'609) >> 41);
    EXPECT_LT(*std::max_element(index.begin(), index.end()), 8'388'608u);
}

TEST(WorkloadKernels, TokenizerAndRegexCounts) {
    EXPECT_EQ(scanTags(bytesOf("<html><body class=\"main\">hello</body></html>")), (TagCounts{4, 1}));
    // An equals sign counts as an attribute only inside a tag: the ones before the tag opens and
    // after it closes are ignored.
    EXPECT_EQ(scanTags(bytesOf("a=b <x =>=")), (TagCounts{1, 1}));

    const auto document = makeTokenizerDocument();
    EXPECT_EQ(document, makeTokenizerDocument());
    EXPECT_GE(document.size(), 2'097'152u + 14);
    const std::string_view text(reinterpret_cast<const char*>(document.data()), document.size());
    std::uint64_t elements = 0;
    // A plain text search gives a count that does not depend on the scanner under test.
    for (auto at = text.find("class="); at != std::string_view::npos; at = text.find("class=", at + 1)) ++elements;
    const TagCounts counts = scanTags(document);
    EXPECT_EQ(counts.attributes, elements);
    // Two tags for each class attribute, plus nine others that carry none.
    EXPECT_EQ(counts.tags, 2 * elements + 9);

    EXPECT_EQ(countRegexMatches("the\\s+\\w+", "the quick brown fox jumps over the lazy dog"), 2u);
    // A pattern that does not compile gives an empty optional, which differs from a valid pattern
    // with 0 matches.
    EXPECT_FALSE(countRegexMatches("(unclosed", "text"));

    const std::string words = makeWordText();
    std::map<std::string, std::uint64_t> frequency;
    std::uint64_t longWords = 0;
    std::string word;
    std::istringstream in(words);
    while (in >> word) {
        ++frequency[word];
        if (word.size() >= 6) ++longWords;
    }
    EXPECT_EQ(countRegexMatches("[0-9]+", words), 0u);
    // In "performance" the match ends at "perfor", and the letter class cannot cross a space, so
    // each occurrence of either word counts once.
    EXPECT_EQ(countRegexMatches("p[a-z]+or", words), frequency["performance"] + frequency["processor"]);
    EXPECT_EQ(countRegexMatches("\\b[a-z]{6,}\\b", words), longWords);
}

TEST(WorkloadKernels, RawDeflateRoundTripAndFailures) {
    const auto input = makeCompressionInput();
    ASSERT_EQ(input.size(), 16'777'216u);
    // The first byte is made of bits 2 to 7 of the first stream value, so it lies between 0 and
    // 63.
    EXPECT_EQ(input[0], static_cast<std::uint8_t>((BenchmarkRandom::valueAt(cpuWorkloadSeed, 1) >> 2) & 63));
    const std::span<const std::uint8_t> slice(input.data(), 1 << 20);
    std::vector<std::uint8_t> packed(rawDeflateBound(slice.size())), back(slice.size());
    // The return value is the number of bytes written, and 0 means failure. Just the first n bytes
    // of packed are valid, which is why the inflate call passes that length and not the whole
    // buffer.
    const auto n = rawDeflate(slice, packed);
    ASSERT_GT(n, 0u);
    ASSERT_EQ(rawInflate({packed.data(), n}, back), slice.size());
    EXPECT_TRUE(std::equal(back.begin(), back.end(), slice.begin()));

    // Incompressible bytes still fit the bound; a buffer too small is a failure, not a short stream.
    const auto noise = randomBytes(1 << 16);
    std::vector<std::uint8_t> bound(rawDeflateBound(noise.size())), tiny(64);
    // Deflate cannot shrink random bytes and its block framing adds a little, so the output is
    // larger than the input. A buffer sized to the input would be too small.
    EXPECT_GT(rawDeflate(noise, bound), noise.size());
    EXPECT_EQ(rawDeflate(noise, tiny), 0u);
    std::vector<std::uint8_t> shortOut(100);
    // The stream itself is valid; the output space is what runs out, and no partial length is
    // reported.
    EXPECT_EQ(rawInflate({packed.data(), n}, shortOut), 0u);
}

TEST(WorkloadKernels, FilterAndPerceptron) {
    const auto kernel = binomialKernel5x5();
    // The weights are products of the row 1, 4, 6, 4, 1: the centre is 6 * 6 = 36 and a corner is
    // 1. The row sums to 16, so dividing by 16 * 16 = 256 makes the kernel sum to 1.
    EXPECT_FLOAT_EQ(kernel[12], 36.0f / 256);
    EXPECT_FLOAT_EQ(kernel[0], 1.0f / 256);
    EXPECT_NEAR(std::accumulate(kernel.begin(), kernel.end(), 0.0f), 1.0f, 1e-6f);
    const std::vector<float> ones(81, 1.0f);
    // Filled with -1 so that a border pixel the filter never writes shows up; the border is
    // expected to be set to 0.
    std::vector<float> out(81, -1.0f);
    convolveImage(ones.data(), 9, 9, kernel.data(), 5, 5, out.data());
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // A 5 x 5 kernel reaches two pixels each way, so on a 9 x 9 image it fits fully just
            // for positions 2 to 6.
            const bool inside = y >= 2 && y < 7 && x >= 2 && x < 7;
            EXPECT_NEAR(out[y * 9 + x], inside ? 1.0f : 0.0f, 1e-6f) << y << "," << x;
        }

    EXPECT_EQ(denseReluLayer({1, 1}, {0.5f, -0.5f, 0.5f, 0.5f}, 1, 2, 2), (std::vector<float>{1, 0}));
    // A 3 x 4 times 4 x 2 product against the plain sum of products.
    const std::vector<float> in{1, 2, 3, 4, -1, -2, -3, -4, 0.5f, 0, 1, 0};
    const std::vector<float> w{1, -1, 0.5f, 2, -1, 0, 0.25f, 1};
    const auto got = denseReluLayer(in, w, 3, 4, 2);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) {
            float expected = 0;
            for (int k = 0; k < 4; ++k) expected += in[r * 4 + k] * w[k * 2 + c];
            EXPECT_FLOAT_EQ(got[r * 2 + c], std::max(0.0f, expected)) << r << "," << c;
        }
}

TEST(WorkloadKernels, NavigationDistancesMatchRelaxationToAFixedPoint) {
    BenchmarkRandom random(cpuWorkloadSeed);
    const auto graph = NavigationGraph::generate(random);
    ASSERT_EQ(graph.firstEdge.size(), 4096u);
    ASSERT_EQ(graph.edgeTarget.size(), 32768u);
    // Drawn from the same generator after the graph, so the source node depends on how many values
    // generate has consumed.
    const auto source = static_cast<std::int32_t>(random.nextBelow(4096));
    std::uint64_t ops = 0;
    const auto dist = shortestDistances(graph, source, ops);
    EXPECT_GT(ops, 0u);

    constexpr auto unreached = std::numeric_limits<std::int64_t>::max();
    // Nodes that cannot be reached keep the maximum value, and the comparison with dist requires
    // the kernel to report them in the same way.
    std::vector<std::int64_t> reference(4096, unreached);
    reference[source] = 0;
    // Relaxes every edge until a full sweep changes nothing. This needs no priority queue, so it
    // shares little with the kernel it checks.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::int32_t u = 0; u < 4096; ++u) {
            // Adding a weight to the maximum value would overflow, so unreached nodes are skipped.
            if (reference[u] == unreached) continue;
            // Outgoing edges form a linked list: firstEdge gives the first edge index of a node,
            // nextEdge the following one, and -1 ends the list.
            for (auto e = graph.firstEdge[u]; e != -1; e = graph.nextEdge[e]) {
                const auto nd = reference[u] + graph.edgeWeight[e];
                if (nd < reference[graph.edgeTarget[e]]) {
                    reference[graph.edgeTarget[e]] = nd;
                    changed = true;
                }
            }
        }
    }
    EXPECT_EQ(dist, reference);
    std::uint64_t again = 0;
    shortestDistances(graph, source, again);
    // The operation count must be the same for the same graph and source, since it stands for the
    // amount of work done.
    EXPECT_EQ(again, ops);

    NavigationGraph tiny;
    // A chain 0 -> 1 -> 2 with weights 10 and 20, so node 2 is at 30. Node 2 has no outgoing
    // edges, hence the -1.
    tiny.firstEdge = {0, 1, -1};
    tiny.edgeTarget = {1, 2};
    tiny.edgeWeight = {10, 20};
    tiny.nextEdge = {-1, -1};
    std::uint64_t tinyOps = 0;
    EXPECT_EQ(shortestDistances(tiny, 0, tinyOps)[2], 30);
}

TEST(WorkloadKernels, EncoderThatCannotOpenFailsTheWorkload) {
    VideoEncodingWorkload missing("Video Encoding", WorkloadCategory::media, "fps", 600, {"no-such-encoder"});
    EXPECT_FALSE(missing.validate());
    const auto m = missing.measure();
    // A failed measurement reports one second and no work, so its rate is 0 and never a division
    // by zero.
    EXPECT_EQ(m.elapsed, 1);
    EXPECT_EQ(m.work, 0);
    EXPECT_EQ(m.unit, "fps");

    // In a run the failed self-check is recorded and the other workloads still run.
    Benchmark bench({std::make_shared<VideoEncodingWorkload>(missing),
                     std::make_shared<HTMLParsingWorkload>("State Machine Tokenizer", WorkloadCategory::integer,
                                                           "MiB/s", 800)},
                    1);
    const auto pass = bench.runPass(BenchmarkPhase::singleCore, 1);
    // The failed workload keeps its slot, so results stay in the order of the list given.
    ASSERT_EQ(pass.size(), 2u);
    EXPECT_EQ(pass[0].status, WorkloadStatus::failed);
    EXPECT_EQ(pass[1].status, WorkloadStatus::success);
    EXPECT_GT(pass[1].raw, 0);
}

TEST(WorkloadKernels, CancellationBeforeTheFirstPollGivesNoWork) {
    CancelledScope cancelled;
    using C = WorkloadCategory;
    EXPECT_EQ(HTMLParsingWorkload("T", C::integer, "MiB/s", 800).measure().work, 0);
    EXPECT_EQ(TextProcessingWorkload("T", C::integer, "MiB/s", 80).measure().work, 0);
    EXPECT_EQ(FileCompressionWorkload("F", C::integer, "MiB/s", 400).measure().work, 0);
    EXPECT_EQ(HashWorkload("H", C::systemLibrary, "MiB/s", 4500).measure().work, 0);
    EXPECT_EQ(PhotoFilterWorkload("P", C::systemLibrary, "MPix/s", 700).measure().work, 0);
    // With cancellation the encoder gives the same pair as when it cannot open: no work and an
    // elapsed time of 1.
    const auto video = VideoEncodingWorkload("V", C::media, "fps", 600).measure();
    EXPECT_EQ(video.work, 0);
    EXPECT_EQ(video.elapsed, 1);
}
