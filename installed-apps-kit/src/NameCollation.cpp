/*
 * Compares names through one ICU collator that the constructor builds and less() then reuses. If
 * the collator can't be built, the pointer is left null and less() compares bytes; a failed
 * comparison falls back the same way for that pair.
 */
#include "NameCollation.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace InstalledAppsKit {

struct NameCollation::Impl {
    std::unique_ptr<icu::Collator> collator;
};

NameCollation::NameCollation() : m_impl(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    // Under the C locale ICU picks "en_US_POSIX", which orders by code point; people
    // expect the language-neutral order there.
    const icu::Locale& preferred = icu::Locale::getDefault();
    const std::string name = preferred.getName();
    const bool neutral = name.empty() || name == "c" || name.find("POSIX") != std::string::npos;
    m_impl->collator.reset(icu::Collator::createInstance(neutral ? icu::Locale::getRoot() : preferred, status));
    if (U_FAILURE(status)) {
        m_impl->collator.reset();
        return;
    }
    // Secondary strength ignores case but still counts accents: "Tool" and "tool" tie, so less()
    // is false both ways for them.
    m_impl->collator->setStrength(icu::Collator::SECONDARY);
    // Digit runs compare as numbers, which puts "App 2" before "App 10".
    m_impl->collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
}

NameCollation::~NameCollation() = default;

bool NameCollation::less(const std::string& a, const std::string& b) const {
    if (!m_impl->collator) return a < b;
    UErrorCode status = U_ZERO_ERROR;
    const auto result = m_impl->collator->compareUTF8(a, b, status);
    if (U_FAILURE(status)) return a < b;
    return result == UCOL_LESS;
}

}  // namespace InstalledAppsKit
