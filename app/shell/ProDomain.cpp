/*
 * Converts a domain to its text name and back, and turns an integer position into a domain. Name
 * lookup compares against rawValue for each table entry, so both directions share one set of
 * spellings.
 */
#include "ProDomain.hpp"

namespace ZelkorPro {

std::string_view rawValue(ProDomain domain) {
    switch (domain) {
    case ProDomain::Monitor: return "monitor";
    case ProDomain::Storage: return "storage";
    case ProDomain::Apps: return "apps";
    case ProDomain::Tuning: return "tuning";
    case ProDomain::Benchmark: return "benchmark";
    case ProDomain::Settings: return "settings";
    }
    // Reached only by a value cast from outside the enumeration.
    return "monitor";
}

std::optional<ProDomain> proDomainFromRawValue(std::string_view raw) {
    for (ProDomain domain : allProDomains) {
        if (rawValue(domain) == raw) return domain;
    }
    return std::nullopt;
}

std::optional<ProDomain> proDomainAt(qint64 index) {
    // The sign is tested before the cast; -1 would otherwise become a huge index.
    if (index < 0 || index >= static_cast<qint64>(allProDomains.size())) return std::nullopt;
    return allProDomains[static_cast<std::size_t>(index)];
}

}  // namespace ZelkorPro
