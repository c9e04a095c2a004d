#pragma once

#include <chrono>
#include <string>

namespace ZelkorPro {

/// The ICU name of the interface language's locale ("zh_CN", "en_US"): the application's
/// default locale, which start-up sets to the language the catalogue shows, never the
/// system's LC_TIME or LC_NUMERIC. Read it on the GUI thread and hand it to workers.
std::string interfaceLocaleName();

/// How long ago `then` was, relative to `now`, in words of `locale` (an ICU locale
/// name such as "zh_CN" or "en_US"): named forms where the language has them
/// ("yesterday"), wide units otherwise ("5 minutes ago"). Future dates read forward.
std::string relativeDateText(std::chrono::system_clock::time_point then,
                             std::chrono::system_clock::time_point now, const std::string& locale);

/// A date with the abbreviated month, the day, the hour (with the AM/PM marker where
/// the locale uses one) and the minute, in the local time zone, in the order `locale`
/// writes them.
std::string shortDateTimeText(std::chrono::system_clock::time_point when, const std::string& locale);

/// A date with the abbreviated month, the day and the year, in the order `locale` writes
/// them ("Dec 24, 2026", "2026年12月24日").
std::string mediumDateText(std::chrono::system_clock::time_point when, const std::string& locale);

}  // namespace ZelkorPro
