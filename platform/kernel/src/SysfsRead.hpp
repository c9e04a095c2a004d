#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Platform::SysfsRead {

/// The file's text without trailing white space, NUL bytes and newlines; absent when
/// it cannot be read.
std::optional<std::string> text(const std::filesystem::path& path);

/// The file's content as one decimal number (surrounding white space allowed).
std::optional<std::uint64_t> unsignedValue(const std::filesystem::path& path);
std::optional<std::int64_t> signedValue(const std::filesystem::path& path);

/// `text` without leading and trailing blanks, tabs, newlines and NUL bytes.
std::string_view trim(std::string_view text);

/// `text` as one decimal number (surrounding white space allowed); absent for anything else.
std::optional<std::uint64_t> unsignedNumber(std::string_view text);
std::optional<std::int64_t> signedNumber(std::string_view text);

}  // namespace Platform::SysfsRead
