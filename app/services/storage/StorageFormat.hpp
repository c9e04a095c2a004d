#pragma once

#include <chrono>
#include <string>

namespace ZelkorPro {

/// How long ago `then` was, relative to `now`, in words of `locale` (an ICU locale
/// name such as "zh_CN" or "en_US"): named forms where the language has them
/// ("yesterday"), wide units otherwise ("5 minutes ago"). Future dates read forward.
std::string relativeDateText(std::chrono::system_clock::time_point then, std::chrono::system_clock::time_point now,
                             const std::string& locale);

/// A date with the abbreviated month, the day, the hour (with the AM/PM marker where
/// the locale uses one) and the minute, in the local time zone, as `locale` writes it.
std::string shortDateTimeText(std::chrono::system_clock::time_point when, const std::string& locale);

}  // namespace ZelkorPro
