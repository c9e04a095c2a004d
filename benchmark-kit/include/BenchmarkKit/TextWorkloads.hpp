#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BenchmarkKit/Workload.hpp"

namespace BenchmarkKit {

/// Counts of one scan of the tag tokenizer.
struct TagCounts {
    std::uint64_t tags = 0;
    std::uint64_t attributes = 0;
    friend bool operator==(const TagCounts&, const TagCounts&) = default;
};

/// One pass of the two-state scanner: "<" opens a tag, ">" closes it, "=" inside
/// a tag is an attribute. Quotes, comments and text are not recognised.
TagCounts scanTags(std::span<const std::uint8_t> document);

/// Size the two generated texts reach at least: the tokenizer's document and the regular expressions' text.
inline constexpr std::size_t nominalTextBytes = 2'097'152;
/// The generated HTML document and the generated word text, each as long as the
/// first element or word that reaches `nominalBytes`.
std::vector<std::uint8_t> makeTokenizerDocument(std::size_t nominalBytes = nominalTextBytes);
std::string makeWordText(std::size_t nominalBytes = nominalTextBytes);

/// Counts non-overlapping matches of an ICU regular expression (no flags) over
/// the whole text, scanning left to right; none when the pattern does not compile.
std::optional<std::uint64_t> countRegexMatches(std::string_view pattern, std::string_view utf8Text);

/// Raw DEFLATE (RFC 1951, no header or checksum) at level 5 into `out`;
/// returns the bytes written, 0 on failure (including an output too small).
std::size_t rawDeflate(std::span<const std::uint8_t> input, std::span<std::uint8_t> out);
/// Inflates a raw DEFLATE stream into `out`; returns the bytes written, 0 on failure.
std::size_t rawInflate(std::span<const std::uint8_t> input, std::span<std::uint8_t> out);
/// The largest raw DEFLATE output for `inputBytes` at our settings.
std::size_t rawDeflateBound(std::size_t inputBytes);

/// The compression workload's input: 16 MiB at full size.
inline constexpr std::size_t compressionInputBytes = 16'777'216;
std::vector<std::uint8_t> makeCompressionInput(std::size_t bytes = compressionInputBytes);

/// "State Machine Tokenizer": 15 scans of the generated document, in MiB/s. Its
/// scale cuts the document.
class HTMLParsingWorkload final : public Workload {
  public:
    using Workload::Workload;
    Measurement measure() const override;
    bool validate() const override;
};

/// Four regular expressions counted over a 2 MiB text, 12 times, in MiB/s. Its
/// scale cuts the text.
class TextProcessingWorkload final : public Workload {
  public:
    using Workload::Workload;
    Measurement measure() const override;
    bool validate() const override;
};

/// Raw DEFLATE of 16 MiB and back, twice, in MiB/s. Its scale cuts the input.
class FileCompressionWorkload final : public Workload {
  public:
    using Workload::Workload;
    Measurement measure() const override;
    bool validate() const override;
};

}  // namespace BenchmarkKit
