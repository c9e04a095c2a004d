/*
 * Keeps a changing text from making its surroundings jump, by widening at once but narrowing only
 * after a delay, and by filling the gap with leading figure spaces.
 */
#include "MonitorKit/StableWidth.hpp"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>

namespace MonitorKit {

int StableWidth::update(int characters, Clock::time_point now) {
    if (characters >= m_width) {
        m_width = characters;
        m_narrowerSince.reset();
        return characters;
    }
    // With a width of 5, a text of 3 starts the wait and a text of 5 cancels it, so only an
    // unbroken run of narrower texts shrinks the width.
    if (!m_narrowerSince) {
        m_narrowerSince = now;
        return m_width;
    }
    if (now - *m_narrowerSince >= shrinkDelay) {
        // Takes the latest length, not the widest one seen during the wait.
        m_width = characters;
        m_narrowerSince.reset();
        return characters;
    }
    return m_width;
}

std::string StableWidth::padded(std::string_view text) const {
    const int missing = m_width - characterCount(text);
    if (missing < 1) return std::string(text);
    static constexpr std::string_view kFigureSpace = "\u2007";
    std::string result;
    result.reserve(static_cast<std::size_t>(missing) * kFigureSpace.size() + text.size());
    for (int i = 0; i < missing; ++i) result += kFigureSpace;
    result += text;
    return result;
}

int StableWidth::characterCount(std::string_view text) {
    if (text.empty()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status), &utext_close);
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status), &ubrk_close);
    // The byte count stands in when ICU fails. It is never below the character count, so padding
    // comes out too short rather than too long.
    if (U_FAILURE(status)) return static_cast<int>(text.size());
    ubrk_setUText(breaks.get(), utext.get(), &status);
    if (U_FAILURE(status)) return static_cast<int>(text.size());
    int count = 0;
    // Each boundary after the first closes one character, so a letter with a combining accent
    // counts once.
    ubrk_first(breaks.get());
    while (ubrk_next(breaks.get()) != UBRK_DONE) ++count;
    return count;
}

}  // namespace MonitorKit
