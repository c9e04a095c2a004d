/*
 * Times three text jobs on generated data: counting tags and attributes in HTML, matching regular
 * expressions with ICU, and packing and unpacking bytes with zlib's raw deflate. The generators
 * start from a fixed seed, so a given size produces the same input on each run. Each measure()
 * makes its input and buffers before the first clock reading, checks for cancellation before every
 * pass, and feeds a total to benchmarkSink after the second reading. The validate() methods run
 * the same helpers on short samples with known answers.
 */
#include "BenchmarkKit/TextWorkloads.hpp"

#include <unicode/uregex.h>
#include <unicode/ustring.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <memory>

#include "BenchmarkKit/BenchmarkPrimitives.hpp"
#include "BenchmarkKit/BenchmarkRandom.hpp"

namespace BenchmarkKit {

namespace {

constexpr int tokenizerPasses = 15;
constexpr int textPasses = 12;
constexpr int compressionCycles = 2;
constexpr int compressionLevel = 5;
constexpr double mebibyte = 1'048'576;

constexpr std::array<std::string_view, 10> tags{"div", "span", "p", "a", "ul", "li", "h1", "h2", "section", "article"};
constexpr std::array<std::string_view, 20> words{
    "the",  "quick",  "brown",       "fox",       "jumps",  "over",   "lazy",   "dog",   "apple",     "silicon",
    "performance", "benchmark", "system", "memory", "processor", "thread", "core", "cache", "bandwidth", "latency"};
// The generated text holds only lowercase words, spaces and newlines, so the digit pattern scans
// all of it without a match.
constexpr std::array<std::string_view, 4> patterns{"p[a-z]+or", "\\b[a-z]{6,}\\b", "the\\s+\\w+", "[0-9]+"};

std::u16string toUtf16(std::string_view utf8) {
    // UTF-16 never needs more units than UTF-8 has bytes, so this size is enough; the string is
    // cut to the real length afterwards. ASCII text fills it exactly, for which ICU sets a warning
    // about the missing terminator, and U_FAILURE does not count warnings.
    std::u16string out(utf8.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

struct RegexCloser {
    void operator()(URegularExpression* re) const { uregex_close(re); }
};
using Regex = std::unique_ptr<URegularExpression, RegexCloser>;

Regex compile(std::string_view pattern) {
    const std::u16string p = toUtf16(pattern);
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    Regex re(uregex_open(reinterpret_cast<const UChar*>(p.data()), static_cast<int32_t>(p.size()), 0, &parseError,
                         &status));
    if (U_FAILURE(status)) return nullptr;
    return re;
}

// Returns nullopt when ICU reports an error, which keeps a failed search apart from one with 0
// matches.
std::optional<std::uint64_t> countMatches(URegularExpression* re, const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    // Setting the text also rewinds the expression, so each call counts from the start. ICU keeps
    // a pointer to the text instead of a copy, so the string must stay alive and unchanged while
    // matches are sought.
    uregex_setText(re, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
    std::uint64_t count = 0;
    while (U_SUCCESS(status) && uregex_findNext(re, &status)) ++count;
    if (U_FAILURE(status)) return std::nullopt;
    return count;
}

}  // namespace

// Reads the document once, with one flag for state. Each '<' counts as a tag, closing tags and the
// doctype included, and each '=' counts as an attribute only between a '<' and the next '>'.
// Quotes are not tracked.
TagCounts scanTags(std::span<const std::uint8_t> document) {
    TagCounts counts;
    bool inTag = false;
    for (std::uint8_t b : document) {
        if (b == '>') {
            inTag = false;
        } else if (b == '<') {
            ++counts.tags;
            inTag = true;
        } else if (b == '=' && inTag) {
            ++counts.attributes;
        }
    }
    return counts;
}

std::vector<std::uint8_t> makeTokenizerDocument(std::size_t nominalBytes) {
    std::string doc;
    doc.reserve(nominalBytes + 256);
    doc += "<!DOCTYPE html><html><head><title>Bench</title></head><body>";
    BenchmarkRandom random(cpuWorkloadSeed);
    // The size is checked between whole elements, so the last one and the closing tags may run
    // past nominalBytes, by less than the 256 bytes reserved above. The order of the three draws
    // fixes the document: swapping them changes its contents.
    while (doc.size() < nominalBytes) {
        const auto tag = tags[random.nextBelow(10)];
        const auto cls = random.nextBelow(100);
        const auto content = random.nextBelow(10000);
        doc += '<';
        doc += tag;
        doc += " class=\"class-";
        doc += std::to_string(cls);
        doc += "\">content ";
        doc += std::to_string(content);
        doc += "</";
        doc += tag;
        doc += '>';
    }
    doc += "</body></html>";
    return {doc.begin(), doc.end()};
}

std::string makeWordText(std::size_t nominalBytes) {
    std::string text;
    text.reserve(nominalBytes + 16);
    BenchmarkRandom random(cpuWorkloadSeed);
    // The last word and its separator may pass the nominal size by up to 11 bytes, since the
    // longest word has 11 letters; the 16 spare bytes cover that.
    while (text.size() < nominalBytes) {
        text += words[random.nextBelow(20)];
        text += random.nextBit() ? '\n' : ' ';
    }
    return text;
}

std::optional<std::uint64_t> countRegexMatches(std::string_view pattern, std::string_view utf8Text) {
    Regex re = compile(pattern);
    if (!re) return std::nullopt;
    // The converted text is a temporary that lives until this full expression ends, which is long
    // enough for the search.
    return countMatches(re.get(), toUtf16(utf8Text));
}

// Gives the output size that lets rawDeflate finish in one call. The settings must match those
// used there, because deflateBound works from the stream's own parameters.
std::size_t rawDeflateBound(std::size_t inputBytes) {
    z_stream s{};
    if (deflateInit2(&s, compressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return inputBytes + 1024;
    const auto bound = deflateBound(&s, static_cast<uLong>(inputBytes));
    deflateEnd(&s);
    return bound;
}

// Packs everything in one call and returns the packed size, or 0 on failure. Zero cannot be a real
// size, as even empty input packs to a few bytes. Both sizes must fit zlib's uInt.
std::size_t rawDeflate(std::span<const std::uint8_t> input, std::span<std::uint8_t> out) {
    z_stream s{};
    if (deflateInit2(&s, compressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
    s.next_in = const_cast<Bytef*>(input.data());
    s.avail_in = static_cast<uInt>(input.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    // Z_FINISH reports Z_STREAM_END only if the whole result fitted; with too small a buffer it
    // returns another code, and the function returns 0.
    const int rc = deflate(&s, Z_FINISH);
    const std::size_t written = s.total_out;
    deflateEnd(&s);
    return rc == Z_STREAM_END ? written : 0;
}

std::size_t rawInflate(std::span<const std::uint8_t> input, std::span<std::uint8_t> out) {
    z_stream s{};
    // The negative window size means raw deflate data without header or checksum, and must agree
    // with rawDeflate. With no checksum to verify, callers judge the result by its size or
    // contents.
    if (inflateInit2(&s, -15) != Z_OK) return 0;
    s.next_in = const_cast<Bytef*>(input.data());
    s.avail_in = static_cast<uInt>(input.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&s, Z_FINISH);
    const std::size_t written = s.total_out;
    inflateEnd(&s);
    return rc == Z_STREAM_END ? written : 0;
}

std::vector<std::uint8_t> makeCompressionInput(std::size_t bytes) {
    std::vector<std::uint8_t> input(bytes);
    BenchmarkRandom random(cpuWorkloadSeed);
    // Each byte is a rising ramp plus noise from 0 to 63: k = 300 with noise 10 gives 310 % 256 =
    // 54. Only 64 of the 256 values are possible at any position, which leaves deflate something
    // to gain.
    for (std::size_t k = 0; k < bytes; ++k)
        input[k] = static_cast<std::uint8_t>((k + ((random.next() >> 2) & 63)) % 256);
    return input;
}

Measurement HTMLParsingWorkload::measure() const {
    const auto document = makeTokenizerDocument(static_cast<std::size_t>(scale().of(nominalTextBytes)));
    const double t0 = monotonicSeconds();
    std::uint64_t total = 0;
    for (int pass = 0; pass < tokenizerPasses; ++pass) {
        if (benchmarkIsCancelled()) return noWork();
        const TagCounts counts = scanTags(document);
        total += counts.tags + counts.attributes;
    }
    const double t1 = monotonicSeconds();
    benchmarkSink(total);
    return finished(static_cast<double>(document.size()) * tokenizerPasses / 1048576.0, t0, t1);
}

bool HTMLParsingWorkload::validate() const {
    const std::string_view sample = "<html><body class=\"main\">hello</body></html>";
    return scanTags({reinterpret_cast<const std::uint8_t*>(sample.data()), sample.size()}) == TagCounts{4, 1};
}

Measurement TextProcessingWorkload::measure() const {
    const auto nominalBytes = static_cast<std::size_t>(scale().of(nominalTextBytes));
    const std::u16string text = toUtf16(makeWordText(nominalBytes));
    std::vector<Regex> compiled;
    for (auto p : patterns)
        if (auto re = compile(p)) compiled.push_back(std::move(re));
    const double t0 = monotonicSeconds();
    std::uint64_t total = 0;
    for (int pass = 0; pass < textPasses; ++pass) {
        if (benchmarkIsCancelled()) return noWork();
        // The expressions are compiled before the clock starts and reused in each pass, so only
        // the matching is timed.
        for (const auto& re : compiled) total += countMatches(re.get(), text).value_or(0);
    }
    const double t1 = monotonicSeconds();
    benchmarkSink(total);
    // Counts the nominal size, not the few bytes by which the generated text may pass it.
    return finished(textPasses * static_cast<double>(nominalBytes) / mebibyte, t0, t1);
}

bool TextProcessingWorkload::validate() const {
    return countRegexMatches("the\\s+\\w+", "the quick brown fox jumps over the lazy dog") == 2u;
}

Measurement FileCompressionWorkload::measure() const {
    const auto input = makeCompressionInput(static_cast<std::size_t>(scale().of(compressionInputBytes, 1024)));
    std::vector<std::uint8_t> compressed(rawDeflateBound(input.size()), 0);
    std::vector<std::uint8_t> output(input.size(), 0);
    const double t0 = monotonicSeconds();
    for (int cycle = 0; cycle < compressionCycles; ++cycle) {
        if (benchmarkIsCancelled()) return noWork();
        // Each cycle sets up and frees its own zlib streams, so that cost is part of the time
        // measured.
        const std::size_t packed = rawDeflate(input, compressed);
        // A codec that fails, or does not give every byte back, did not do the work measured.
        if (packed == 0) return noWork();
        if (rawInflate({compressed.data(), packed}, output) != input.size()) return noWork();
    }
    const double t1 = monotonicSeconds();
    std::uint64_t sum = 0;
    // Reads up to index 1,016 whatever the input size, so the output must be at least that long.
    for (std::size_t i = 0; i < 1024; i += 8) sum += output[i];
    benchmarkSink(sum);
    // Each cycle packs the input and unpacks it again.
    return finished(compressionCycles * 2 * static_cast<double>(input.size()) / mebibyte, t0, t1);
}

bool FileCompressionWorkload::validate() const {
    const std::string_view text = "compress_me_compress_me";
    const std::span<const std::uint8_t> input(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // The unpacking buffer has exactly the text's size, so a longer result would fail instead of
    // passing unnoticed.
    std::vector<std::uint8_t> packed(1024), back(text.size());
    const std::size_t n = rawDeflate(input, packed);
    if (n == 0) return false;
    return rawInflate({packed.data(), n}, back) == text.size() && std::memcmp(back.data(), text.data(), text.size()) == 0;
}

}  // namespace BenchmarkKit
