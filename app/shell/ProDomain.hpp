#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>
#include <string_view>

namespace ZelkorPro {

/// Holds the ProDomain enumeration so that QML sees it as `ProDomain.Monitor` and so on.
namespace ProDomainEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(ProDomain)

/// The six domains of the main window, in sidebar order; the underlying value is the
/// domain's position.
enum class ProDomain { Monitor = 0, Storage, Apps, Tuning, Benchmark, Settings };
Q_ENUM_NS(ProDomain)
}  // namespace ProDomainEnum

using ProDomain = ProDomainEnum::ProDomain;

/// Every domain in declaration order.
inline constexpr std::array<ProDomain, 6> allProDomains{ProDomain::Monitor, ProDomain::Storage,
                                                       ProDomain::Apps,    ProDomain::Tuning,
                                                       ProDomain::Benchmark, ProDomain::Settings};

/// The raw value of a domain: "monitor", "storage", "apps", "tuning", "benchmark", "settings".
std::string_view rawValue(ProDomain domain);

/// The domain whose raw value is exactly `raw` (case-sensitive); no value for anything else.
std::optional<ProDomain> proDomainFromRawValue(std::string_view raw);

/// The domain at `index` in declaration order; no value outside 0...5.
std::optional<ProDomain> proDomainAt(qint64 index);

}  // namespace ZelkorPro
