#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace MonitorKit {

/// Width hysteresis for a live text: a wider text widens at once, a narrower one
/// is followed only after it has stayed narrower for `shrinkDelay`. Widths count
/// user-perceived characters (grapheme clusters). Plain value, one owner thread.
class StableWidth {
  public:
    using Clock = std::chrono::steady_clock;

    /// How long the text must stay narrower before the width follows it.
    std::chrono::duration<double> shrinkDelay;

    explicit StableWidth(std::chrono::duration<double> delay) : shrinkDelay(delay) {}

    /// The width currently reserved, in characters; 0 until the first update.
    int width() const { return m_width; }

    /// The width to reserve for a text of `characters` characters at `now`. The
    /// delay counts from the first narrower update; the shrink goes to the length
    /// current when the delay has passed.
    int update(int characters, Clock::time_point now);

    /// `text` with as many U+2007 FIGURE SPACEs in front as it is narrower than `width()`.
    std::string padded(std::string_view text) const;

    /// The number of user-perceived characters of UTF-8 `text` (an ill-formed byte
    /// sequence counts as one character); the count to pass to `update`.
    static int characterCount(std::string_view text);

    bool operator==(const StableWidth&) const = default;

  private:
    int m_width = 0;
    std::optional<Clock::time_point> m_narrowerSince;
};

}  // namespace MonitorKit
