#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "HealthKit/AlertKind.hpp"
#include "HealthKit/HealthItem.hpp"
#include "HealthKit/SamplingProfile.hpp"

namespace ZelkorPro {

/// The health screen's display rules and texts (English source texts, looked up in
/// the interface language). Pure; any thread.
namespace HealthFormat {

struct LevelLook {
    QString symbol;  ///< symbol name
    QString color;   ///< palette colour name
    QString spoken;  ///< accessibility name
};
LevelLook look(HealthKit::HealthLevel level);

/// The highest level of `items`; ok without items.
HealthKit::HealthLevel overallLevel(const std::vector<HealthKit::HealthItem>& items);
/// The summary title for the overall level.
QString summaryTitle(HealthKit::HealthLevel level);

/// The findings grouped by category, each group in list order, the groups by their
/// worst level (highest first), ties in category order.
std::vector<std::pair<HealthKit::HealthCategory, std::vector<HealthKit::HealthItem>>> categories(
    const std::vector<HealthKit::HealthItem>& items);
QString categoryTitle(HealthKit::HealthCategory category);

QString findingTitle(const HealthKit::HealthFinding& finding);
QString findingDetail(const HealthKit::HealthFinding& finding);
/// Why a finding could not be determined (a security flag's reason, as the check-up
/// words it); empty for everything determined.
QString findingReason(const HealthKit::HealthFinding& finding);

/// The button title and the tab it opens ("proCleaner", "dashboard", "optimize",
/// "fanBattery", "sensors").
std::pair<QString, QString> action(HealthKit::HealthAction action);

/// A byte count in file style (decimal units, "." as the decimal point in every
/// locale, as on the overview; BaseKit::ByteFormat::figure).
QString fileBytes(std::uint64_t bytes);

/// The unit after a kind's threshold field; empty for memory pressure.
QString unitText(HealthKit::AlertKind kind);
/// The range a threshold is kept in: outside it an alert would fire for good (or
/// never could), e.g. a CPU limit of 0 % or a free-space limit of 100 %.
std::pair<double, double> thresholdRange(HealthKit::AlertKind kind);

/// "Samples every 1 s while a window is open and every 5 s otherwise." with the
/// cadences the profile really has, hardware sensors included.
QString samplingText(HealthKit::SamplingProfile profile);

}  // namespace HealthFormat

}  // namespace ZelkorPro
