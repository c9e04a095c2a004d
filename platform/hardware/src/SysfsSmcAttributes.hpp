#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Platform::SysfsSmcAttributes {

/// The attribute's text without trailing newlines and blanks; absent when it cannot be read.
std::optional<std::string> readAttribute(const std::filesystem::path& file);

/// The attribute as one whole number, after readAttribute's trimming; absent for anything else.
std::optional<long long> readNumber(const std::filesystem::path& file);

/// `text` as one whole number and nothing else; absent otherwise.
std::optional<long long> parseNumber(std::string_view text);

/// One write() of the whole value; false when it was short or refused.
bool writeAttribute(const std::filesystem::path& file, const std::string& value);

}  // namespace Platform::SysfsSmcAttributes
