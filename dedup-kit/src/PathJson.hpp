#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace DedupKit::detail {

std::string base64(const std::string& bytes);
/// Absent when `text` is not canonical base64.
std::optional<std::string> fromBase64(const std::string& text);

/// A path as JSON: a UTF-8 path is a plain string; any other byte string is an object
/// {"text": <invalid bytes replaced by U+FFFD>, "bytes": <base64>} so it survives exactly.
nlohmann::json pathJson(const std::string& path);
/// The inverse of `pathJson`; absent for anything else.
std::optional<std::string> pathFromJson(const nlohmann::json& value);

/// Writes a path under `key` into an object: as text, plus "<key>Bytes" (base64) when
/// it is not UTF-8. Lines of older versions, which only ever held UTF-8, read the same.
void putPath(nlohmann::ordered_json& object, const std::string& key, const std::string& path);
/// Reads what `putPath` wrote; throws nlohmann's errors like `at()` when missing.
std::string getPath(const nlohmann::json& object, const std::string& key);

}  // namespace DedupKit::detail
