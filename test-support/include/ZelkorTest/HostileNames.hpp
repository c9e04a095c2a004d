#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ZelkorTest {

/// A name the system did not write, as a process, file, folder or app could carry it.
struct HostileName {
    std::string_view what;  ///< for failure messages
    std::string raw;        ///< the bytes, built with their length (some are not UTF-8)
    std::string shown;      ///< how every screen shows it: plain, isolated, one line
    bool fileName = true;   ///< it can name a file: not empty, no "/", at most 255 bytes
};

/// The shared table of hostile names: markup a label would render (an image, a link, a font
/// size, a table), bidirectional overrides and a stray isolate end, bytes that are not UTF-8,
/// a newline and a tab, a 255-byte name and the empty name. Every entry but the long one
/// fits the kernel's 15-byte process name; the long one is cut on a character boundary there.
inline const std::vector<HostileName>& hostileNames() {
    using namespace std::string_view_literals;
    static const std::vector<HostileName> names = [] {
        std::string wide;
        for (int i = 0; i < 85; ++i) wide += "\u540d";  // 85 three-byte characters: 255 bytes
        return std::vector<HostileName>{
            {"image markup", "<img src=a.png>", "\u2068<img src=a.png>\u2069"},
            {"link markup", "<a href=x>link", "\u2068<a href=x>link\u2069"},
            {"font markup", "<font size=200>", "\u2068<font size=200>\u2069"},
            {"table markup", "<table><td>x", "\u2068<table><td>x\u2069"},
            {"right-to-left override", "\u202Eexe.tac", "\u2068exe.tac\u2069"},
            {"stray isolate end", "a\u2069\u202Bb", "\u2068ab\u2069"},
            {"invalid UTF-8", std::string("Bad\xff\xfe"sv), "\u2068Bad\\xff\\xfe\u2069"},
            {"newline and tab", "a\nb\tc", "\u2068a b c\u2069"},
            {"255 bytes", wide, "\u2068" + wide + "\u2069"},
            {"empty", "", "", false},
        };
    }();
    return names;
}

}  // namespace ZelkorTest
