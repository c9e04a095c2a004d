/*
 * Writes points in time as text in the wording and order of a given locale, through ICU. Absolute
 * dates share one helper, which turns a skeleton into a pattern and keeps the finished formatter
 * per thread. Relative dates are reduced to a single signed unit and use a new formatter on each
 * call. Where ICU reports an error while setting up a formatter, the result is an empty string.
 */
#include "InterfaceFormat.hpp"

#include <QLocale>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>

#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace ZelkorPro {

namespace {

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// A date written with the fields of `skeleton` in the order and words `locale` uses.
// Building a pattern generator costs far more than formatting one date, and lists
// format every row on each redraw: each thread keeps the formatters it has made.
std::string skeletonText(std::chrono::system_clock::time_point when, const std::string& locale,
                         const char* skeleton) {
    // One map per thread also means that no lock is needed and no formatter is used by two threads
    // at once.
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<icu::SimpleDateFormat>>
        formats;
    auto it = formats.find({locale, skeleton});
    if (it == formats.end()) {
        std::unique_ptr<icu::SimpleDateFormat> made;
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale loc(locale.c_str());
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(loc, status));
        if (U_SUCCESS(status)) {
            const icu::UnicodeString pattern =
                generator->getBestPattern(icu::UnicodeString(skeleton), status);
            if (U_SUCCESS(status)) {
                made = std::make_unique<icu::SimpleDateFormat>(pattern, loc, status);
                if (U_FAILURE(status)) made.reset();
            }
        }
        // A failed build is stored too, as null: the same locale and skeleton then give empty text
        // on this thread without another attempt.
        it = formats.emplace(std::make_pair(locale, std::string(skeleton)), std::move(made)).first;
    }
    if (!it->second) return {};
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    icu::UnicodeString text;
    it->second->format(static_cast<UDate>(millis), text);
    return utf8(text);
}

}  // namespace

std::string interfaceLocaleName() {
    return QLocale().name().toStdString();
}

std::string relativeDateText(std::chrono::system_clock::time_point then,
                             std::chrono::system_clock::time_point now, const std::string& locale) {
    // Negative when `then` lies in the past; the sign is kept through the division and tells ICU
    // the direction.
    const double seconds = std::chrono::duration<double>(then - now).count();
    const double magnitude = std::fabs(seconds);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    double value = seconds;
    // The largest unit that fits wins, with a year taken as 365 days and a month as 30. Ten days
    // ago is -864000 seconds, which passes the week limit and gives about -1.43; 364 days is still
    // in months, 12.13.
    if (magnitude >= 365.0 * 86400) {
        unit = UDAT_REL_UNIT_YEAR;
        value = seconds / (365.0 * 86400);
    } else if (magnitude >= 30.0 * 86400) {
        unit = UDAT_REL_UNIT_MONTH;
        value = seconds / (30.0 * 86400);
    } else if (magnitude >= 7.0 * 86400) {
        unit = UDAT_REL_UNIT_WEEK;
        value = seconds / (7.0 * 86400);
    } else if (magnitude >= 86400) {
        unit = UDAT_REL_UNIT_DAY;
        value = seconds / 86400;
    } else if (magnitude >= 3600) {
        unit = UDAT_REL_UNIT_HOUR;
        value = seconds / 3600;
    } else if (magnitude >= 60) {
        unit = UDAT_REL_UNIT_MINUTE;
        value = seconds / 60;
    }
    // Cuts toward zero, so a unit is counted only once complete: -1.43 weeks becomes -1, and 90
    // minutes ahead becomes 1 hour.
    value = std::trunc(value);
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale(locale.c_str()), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString text;
    // This call prefers a word where the locale has one: -1 day reads "yesterday" in English, not
    // "1 day ago".
    formatter.format(value, unit, text, status);
    return U_FAILURE(status) ? std::string() : utf8(text);
}

std::string shortDateTimeText(std::chrono::system_clock::time_point when, const std::string& locale) {
    // The "j" asks for the locale's own hour cycle, so US English gets AM or PM and German a
    // 24-hour time.
    return skeletonText(when, locale, "MMMdjmm");
}

std::string mediumDateText(std::chrono::system_clock::time_point when, const std::string& locale) {
    return skeletonText(when, locale, "yMMMd");
}

}  // namespace ZelkorPro
