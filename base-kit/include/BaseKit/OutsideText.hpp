#pragma once

#include <string>
#include <string_view>

namespace BaseKit {

/// A name the system did not write (a process, file, app or unit name, a path, a never-clean
/// entry) as it is shown, alone or inside a sentence: each byte that is not UTF-8 reads
/// "\xHH" (lower-case hex, as `ls -b` writes it), so two names a byte apart never read
/// alike; each control character (newline and tab included) and line or paragraph
/// separator becomes a space, the bidirectional controls are dropped, and the result is wrapped in U+2068 FIRST
/// STRONG ISOLATE … U+2069 POP DIRECTIONAL ISOLATE, so a right-to-left name neither reorders
/// the text around it ("(PID 20740)") nor is reordered by it. An empty name stays empty.
/// Markup stays the characters it is made of; it is for plain-text items only. Pure.
std::string shownName(std::string_view raw);

/// The same name shown so that two different byte strings never look alike, for the
/// subtitles and details where a row is told from its neighbours (a path, a member's
/// name): as `shownName`, but each byte that is not UTF-8 reads "\xHH" (lower-case hex,
/// as `ls -b` writes it), a backslash "\\", a newline "\n", a tab "\t", any other
/// control character "\xHH" (C0 and DEL) or "\uHHHH" (C1, line and paragraph separators),
/// and a bidirectional control "\uHHHH" instead of being dropped. Pure.
std::string shownBytes(std::string_view raw);

/// The key of a file-system path or name, for rows and for actions that come back with it.
/// Every valid UTF-8 sequence decodes as usual, so the key of a UTF-8 path reads as the path;
/// each other byte b becomes the lone surrogate U+DC00 + b, which no decoded text holds, so
/// two paths that differ in one invalid byte keep two keys. Pure.
std::u16string pathKey(std::string_view bytes);

/// The bytes `key` was made from: `pathBytes(pathKey(b)) == b` for every `b`. A surrogate
/// that `pathKey` does not make (a lone high surrogate, U+DC00…U+DC7F) becomes U+FFFD. Pure.
std::string pathBytes(std::u16string_view key);

}  // namespace BaseKit
