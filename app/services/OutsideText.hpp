#pragma once

#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

/// How names the system did not write (process, file, app and unit names, paths) meet the
/// interface: shown plain, isolated and on one line, and keyed by their raw bytes.
namespace ZelkorPro::OutsideText {

/// `raw` as every screen shows it, alone or inside a sentence (Platform::shownName): U+FFFD
/// for bytes that are not UTF-8, bidirectional controls dropped, wrapped in an isolate.
QString shown(std::string_view raw);
QString shown(const std::string& raw);
/// The same for a name that is already text.
QString shown(const QString& text);
/// A path shown: the same rules over its bytes.
QString shown(const std::filesystem::path& path);

/// The key of a path for rows and for actions that come back with it: the path as text
/// where its bytes are UTF-8, every other byte kept, so `path(key(p)) == p` byte for byte.
QString key(const std::filesystem::path& path);
/// The path a key was made from.
std::filesystem::path path(const QString& key);

}  // namespace ZelkorPro::OutsideText
