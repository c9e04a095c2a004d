/*
 * Times a table-driven CRC-32C over one large buffer, SHA-256 over 4 MiB buffers, and a stable
 * sort of 64-bit integers. Each run makes its input from a generator seeded with cpuWorkloadSeed
 * before it starts the clock, and hands a result to benchmarkSink after stopping it. The hash and
 * the sort can also divide one fixed amount of work over a ParallelTeam; the sort then merges its
 * chunks through a heap on the calling thread. The validate methods check the primitives against
 * short known answers.
 */
#include "BenchmarkKit/IntegerWorkloads.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "BenchmarkKit/BenchmarkPrimitives.hpp"
#include "BenchmarkKit/BenchmarkRandom.hpp"
#include "BenchmarkKit/WorkSplit.hpp"

namespace BenchmarkKit {

namespace {

constexpr std::int64_t checksumBytes = 268'435'456;
constexpr double mebibyte = 1'048'576;
// Must stay equal to hashBufferMiB x 1,048,576: buffers are sized from this constant, the reported
// amount is computed from the other.
constexpr std::size_t hashBytes = 4'194'304;
constexpr std::int64_t hashIterations = 300;
constexpr double hashBufferMiB = 4;
constexpr std::int64_t sortCount = 2'000'000;
constexpr std::size_t scratchBytes = 16'777'216;

// Each entry is the remainder for one byte value, reduced bit by bit from the low end. For i =
// 128, seven shifts bring c to 1 and the eighth step yields 0x82F63B78, which becomes t[128].
// Concurrent first callers wait until the static is built.
const std::array<std::uint32_t, 256>& crc32cTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

/// The checksum input is large and read-only: concurrent measurements share
/// one copy instead of building one each. It is freed with its last user.
std::shared_ptr<const std::vector<std::uint8_t>> sharedChecksumInput(std::size_t bytes) {
    // Never destroyed: a measurement still going on a worker thread while the program
    // exits would otherwise read the cache after the statics were torn down.
    static std::mutex& mutex = *new std::mutex;
    static auto& cached = *new std::weak_ptr<const std::vector<std::uint8_t>>;
    // Held while the buffer is generated as well, so callers that arrive meanwhile wait and then
    // share it.
    std::lock_guard lock(mutex);
    if (auto existing = cached.lock(); existing && existing->size() == bytes) return existing;
    auto fresh = std::make_shared<const std::vector<std::uint8_t>>(randomBytes(bytes));
    cached = fresh;
    return fresh;
}

std::uint64_t digestByteSum(const std::array<std::uint8_t, 32>& digest) {
    std::uint64_t sum = 0;
    for (auto b : digest) sum += b;
    return sum;
}

/// Hashes through one reusable context: the platform hash, without a fresh
/// allocation per digest.
class Sha256 {
  public:
    Sha256() : m_ctx(EVP_MD_CTX_new()) {}
    ~Sha256() { EVP_MD_CTX_free(m_ctx); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    std::array<std::uint8_t, 32> digest(std::span<const std::uint8_t> bytes) {
        std::array<std::uint8_t, 32> out{};
        unsigned int length = 0;
        // EVP_DigestInit_ex starts the context afresh, which lets one object hash many buffers in
        // turn. The conditions stop at the first failure, a null context included, and the result
        // is then 32 zero bytes instead of a partial digest.
        if (!m_ctx || EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) != 1 ||
            EVP_DigestUpdate(m_ctx, bytes.data(), bytes.size()) != 1 ||
            EVP_DigestFinal_ex(m_ctx, out.data(), &length) != 1 || length != out.size())
            out.fill(0);
        return out;
    }

  private:
    EVP_MD_CTX* m_ctx;
};

std::vector<std::int64_t> sortInput(std::int64_t count) {
    std::vector<std::int64_t> values;
    values.reserve(static_cast<std::size_t>(count));
    BenchmarkRandom random(cpuWorkloadSeed);
    for (std::int64_t i = 0; i < count; ++i) values.push_back(static_cast<std::int64_t>(random.next()));
    // Touches 16 MiB of other memory after the values are written, which tends to push them out of
    // the processor caches before the caller starts its clock.
    std::vector<std::uint8_t> scratch(scratchBytes);
    for (std::size_t k = 0; k < scratchBytes; ++k) scratch[k] = static_cast<std::uint8_t>(k);
    benchmarkSink(scratch[0]);
    return values;
}

// Adds as unsigned because that wraps on overflow, where signed addition would be undefined.
std::uint64_t wrappingSum(const std::vector<std::int64_t>& values) {
    std::uint64_t sum = 0;
    for (auto v : values) sum += static_cast<std::uint64_t>(v);
    return sum;
}

}  // namespace

// Starts with all bits set and inverts at the end, as CRC-32C defines. The low byte of the state,
// mixed with the input byte, picks the table entry that replaces eight single-bit steps. Empty
// input gives 0.
std::uint32_t crc32c(std::span<const std::uint8_t> bytes) {
    const auto& table = crc32cTable();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) crc = table[(b ^ crc) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes) { return Sha256().digest(bytes); }

// Writes the generator's 64-bit outputs lowest byte first, whatever the byte order of the machine.
// Skipping n outputs starts the result 8 x n bytes further into the same stream. The last word may
// be cut: for 12 bytes, the second one supplies only 4.
std::vector<std::uint8_t> randomBytes(std::size_t bytes, std::uint64_t skipOutputs) {
    std::vector<std::uint8_t> out(bytes);
    BenchmarkRandom random(cpuWorkloadSeed);
    for (std::uint64_t i = 0; i < skipOutputs; ++i) random.next();
    for (std::size_t offset = 0; offset < bytes; offset += 8) {
        const std::uint64_t word = random.next();
        std::uint8_t little[8];
        for (int k = 0; k < 8; ++k) little[k] = static_cast<std::uint8_t>(word >> (8 * k));
        std::memcpy(out.data() + offset, little, std::min<std::size_t>(8, bytes - offset));
    }
    return out;
}

// Merges chunks that are each sorted already, through a min-heap holding the next value of every
// chunk that has one left. chunks must be at least 1, and the bounds must be those the caller
// sorted by: with 10 values and 3 chunks, q is 3 and the ranges are 0 to 3, 3 to 6 and 6 to 10,
// the last taking the remainder.
std::vector<std::int64_t> mergeSortedChunks(const std::vector<std::int64_t>& values, std::int64_t chunks) {
    const auto total = static_cast<std::int64_t>(values.size());
    const std::int64_t q = total / chunks;
    std::vector<std::int64_t> start(static_cast<std::size_t>(chunks)), end(static_cast<std::size_t>(chunks));
    for (std::int64_t c = 0; c < chunks; ++c) {
        start[c] = c * q;
        end[c] = c == chunks - 1 ? total : (c + 1) * q;
    }
    std::vector<std::int64_t> key(static_cast<std::size_t>(chunks), std::numeric_limits<std::int64_t>::max());
    std::vector<std::int64_t> chunk(static_cast<std::size_t>(chunks), 0);
    std::int64_t h = 0;
    for (std::int64_t c = 0; c < chunks; ++c) {
        // With fewer values than chunks q is 0, so all chunks but the last are empty and must stay
        // out of the heap.
        if (start[c] < end[c]) {
            key[h] = values[start[c]];
            chunk[h] = c;
            ++h;
        }
    }
    // Swaps entry i with its smaller child until neither child is smaller. key and chunk move
    // together, since chunk tells which range a key came from.
    auto siftDown = [&](std::int64_t i, std::int64_t size) {
        for (;;) {
            const std::int64_t l = 2 * i + 1, r = 2 * i + 2;
            std::int64_t best = (l < size && key[l] < key[i]) ? l : i;
            if (r < size && key[r] < key[best]) best = r;
            if (best == i) return;
            std::swap(key[i], key[best]);
            std::swap(chunk[i], chunk[best]);
            i = best;
        }
    };
    for (std::int64_t i = h / 2 - 1; i >= 0; --i) siftDown(i, h);
    std::vector<std::int64_t> out(values.size());
    for (std::int64_t v = 0; v < total; ++v) {
        out[v] = key[0];
        const std::int64_t c = chunk[0];
        ++start[c];
        // The root is refilled from the chunk it came from. Once that chunk is used up, the last
        // heap entry takes its place and the heap shrinks, reaching 0 just as the last value is
        // written.
        if (start[c] < end[c]) {
            key[0] = values[start[c]];
            siftDown(0, h);
        } else {
            --h;
            if (h > 0) {
                key[0] = key[h];
                chunk[0] = chunk[h];
                siftDown(0, h);
            }
        }
    }
    return out;
}

Measurement ChecksumWorkload::measure() const {
    const auto input = sharedChecksumInput(static_cast<std::size_t>(scale().of(checksumBytes, 8)));
    // Builds the table before the clock starts; otherwise the first run in the process would pay
    // for it within its time.
    crc32cTable();
    const double t0 = monotonicSeconds();
    const std::uint32_t crc = crc32c(*input);
    const double t1 = monotonicSeconds();
    benchmarkSink(crc);
    return finished(static_cast<double>(input->size()) / mebibyte, t0, t1);
}

// 0xE3069283 is the standard CRC-32C check value for these nine digits; the length leaves out the
// terminating zero.
bool ChecksumWorkload::validate() const {
    const char* check = "123456789";
    return crc32c({reinterpret_cast<const std::uint8_t*>(check), 9}) == 0xE3069283u;
}

Measurement HashWorkload::measure() const {
    const std::int64_t iterations = scale().of(hashIterations);
    const auto buffer = randomBytes(hashBytes);
    Sha256 hasher;
    const double t0 = monotonicSeconds();
    std::uint64_t sum = 0;
    for (std::int64_t i = 0; i < iterations; ++i) {
        if (i % 8 == 0 && benchmarkIsCancelled()) return noWork();
        sum += digestByteSum(hasher.digest(buffer));
    }
    const double t1 = monotonicSeconds();
    benchmarkSink(sum);
    return finished(static_cast<double>(iterations) * hashBufferMiB, t0, t1);
}

// Divides the same number of iterations among the tasks instead of repeating it for each, so the
// reported amount does not grow with the thread count.
Measurement HashWorkload::runCooperative(int threads) const {
    // Buffer t holds the generator's outputs t x 524,288 + 1 onward, so the
    // buffers are consecutive stretches of one stream.
    const std::int64_t iterations = scale().of(hashIterations);
    const auto all = randomBytes(hashBytes * static_cast<std::size_t>(threads));
    ParallelTeam team(teamSizeFor(threads));
    const double t0 = monotonicSeconds();
    team.perform(threads, [&](std::int64_t c) {
        const std::span<const std::uint8_t> buffer(all.data() + static_cast<std::size_t>(c) * hashBytes, hashBytes);
        const WorkRange range = spreadSplit(iterations, threads, c);
        // One hasher per task, because a context carries the state of the digest in progress and
        // cannot be shared between threads.
        Sha256 hasher;
        std::uint64_t sum = 0;
        for (std::int64_t i = range.begin; i < range.end; ++i) {
            if (benchmarkIsCancelled()) break;
            sum += digestByteSum(hasher.digest(buffer));
        }
        benchmarkSink(sum);
    });
    const double t1 = monotonicSeconds();
    return finished(static_cast<double>(iterations) * hashBufferMiB, t0, t1);
}

bool HashWorkload::validate() const {
    const auto digest = sha256({reinterpret_cast<const std::uint8_t*>("test"), 4});
    return digest[0] == 0x9F && digest[1] == 0x86 && digest[2] == 0xD0;
}

Measurement SortWorkload::measure() const {
    const std::int64_t count = scale().of(sortCount);
    auto values = sortInput(count);
    const double t0 = monotonicSeconds();
    std::stable_sort(values.begin(), values.end());
    const double t1 = monotonicSeconds();
    benchmarkSink(wrappingSum(values));
    return finished(static_cast<double>(count) / 1e6, t0, t1);
}

Measurement SortWorkload::runCooperative(int threads) const {
    const std::int64_t count = scale().of(sortCount);
    auto values = sortInput(count);
    ParallelTeam team(teamSizeFor(threads));
    const double t0 = monotonicSeconds();
    // tailSplit has to give the same ranges as mergeSortedChunks computes, or the merge would read
    // runs that are not sorted.
    team.perform(threads, [&](std::int64_t c) {
        const WorkRange range = tailSplit(count, threads, c);
        std::stable_sort(values.begin() + range.begin, values.begin() + range.end);
    });
    const auto merged = mergeSortedChunks(values, threads);
    const double t1 = monotonicSeconds();
    benchmarkSink(wrappingSum(merged));
    return finished(static_cast<double>(count) / 1e6, t0, t1);
}

bool SortWorkload::validate() const {
    std::vector<std::int64_t> values{5, 3, 1, 4, 2};
    std::stable_sort(values.begin(), values.end());
    return values == std::vector<std::int64_t>{1, 2, 3, 4, 5};
}

}  // namespace BenchmarkKit
