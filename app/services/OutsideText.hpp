#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

/// How names the system did not write (process, file, app and unit names, paths) meet the
/// interface: shown plain, isolated and on one line, and keyed by their raw bytes.
namespace ZelkorPro::OutsideText {

/// `raw` as every screen shows it, alone or inside a sentence (BaseKit::shownName): U+FFFD
/// for bytes that are not UTF-8, bidirectional controls dropped, wrapped in an isolate.
QString shown(std::string_view raw);
QString shown(const std::string& raw);
/// The same for a name that is already text.
QString shown(const QString& text);
/// A path shown: the same rules over its bytes.
QString shown(const std::filesystem::path& path);

/// `raw` where a row must be told from its neighbours (a subtitle's path, a detail's
/// names): every byte that is not text and every control reads as an escape ("\xff"),
/// so two names that differ anywhere look different (BaseKit::shownBytes).
QString shownBytes(std::string_view raw);
QString shownBytes(const std::string& raw);
QString shownBytes(const std::optional<std::string>& raw);

/// How many characters of a name a sentence (a confirmation, a toast, a notification)
/// holds before the name is shortened.
inline constexpr int sentenceNameLength = 48;
/// A name shown (as `shown`, so an already shown name stays as it is) for a place inside a
/// sentence: a name longer than `sentenceNameLength` user-perceived characters keeps its
/// beginning and its end around an ellipsis in the middle, cut only between characters,
/// so the sentence around it is never pushed out of its box and a name's distinguishing
/// tail ("…-helper", "….AppImage") stays readable.
QString inSentence(const QString& text);
QString inSentence(std::string_view raw);

/// The key of a path for rows and for actions that come back with it: the path as text
/// where its bytes are UTF-8, every other byte kept, so `path(key(p)) == p` byte for byte.
QString key(const std::filesystem::path& path);
/// The same byte-exact key for any outside bytes that rows and actions are keyed by (a
/// process group's id, a unit's application id, an executable): two byte strings that
/// differ anywhere keep two keys, and `bytes(key(b)) == b`.
QString key(std::string_view bytes);
QString key(const std::string& bytes);
/// The key of optional bytes; empty when absent.
QString key(const std::optional<std::string>& bytes);
/// The bytes a key was made from.
std::string bytes(const QString& key);
/// The path a key was made from.
std::filesystem::path path(const QString& key);

}  // namespace ZelkorPro::OutsideText
