#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "MonitorKit/CoreTopology.hpp"
#include "MonitorKit/SensorStatus.hpp"
#include "MonitorKit/SystemFacts.hpp"

namespace ZelkorPro {

/// Display rules of the overview and sensors screens, as palette colour names
/// ("red", "orange", …) and interface texts. Pure; any thread.
namespace OverviewFormat {

/// Red from 0.85, orange from 0.6, else `base`.
QString usageTint(double fraction, const QString& base);

struct Thermal {
    QString label;  ///< "正常", "温热", "偏高", "过热", or "—" without a temperature
    QString color;  ///< palette name; "secondary" without a temperature
};
/// Green below 70 °C, yellow below 85, orange below 95, red from 95.
Thermal thermal(std::optional<double> celsius);

/// "%1分", "%1小时 %2分" or "%1天 %2小时" of whole seconds; absent without a value.
std::optional<QString> uptime(std::optional<double> seconds);

/// "12 核 (8P+4E) · 16 核 GPU · 16 GB": the parenthesis only with several levels,
/// the GPU part only with a known count.
QString coreSummary(int logicalCores, const MonitorKit::CoreTopology& topology, std::optional<int> gpuCores,
                    std::uint64_t totalMemory);

/// "Apple <chip>" for a known model, else the processor's name
/// (Platform::readProcessorName), else the model itself, else "Linux".
QString chipTitle(const std::string& modelIdentifier, const std::optional<std::string>& processorName = std::nullopt);

/// "充电中 N%" only while the battery reports charging; on mains otherwise
/// "电源供电 N%" (or "电源供电"); on battery "电池 N%" (or "电池供电").
QString powerSource(const MonitorKit::SystemFacts::Battery& battery, bool charging);

/// The storage card's name of a mount: "系统" for "/", else its last path component.
QString volumeLabel(const std::string& mount);

/// A sparkline is worth drawing: at least two values, a largest above 0.01, and a
/// spread above 0.005.
bool showsSparkline(const std::vector<double>& series);

/// A byte count in memory style (binary units: "15.6 GB"; BaseKit::ByteFormat::figure).
QString memoryBytes(std::uint64_t bytes);
/// A byte count in file style (decimal units: "120.3 GB"; BaseKit::ByteFormat::figure).
QString fileBytes(std::uint64_t bytes);

/// The sensors screen's explanation of a missing source, by section key
/// ("fans", "temperatures", "cores", "gpu", or empty).
QString unavailableText(const QString& section, MonitorKit::SensorUnavailableReason reason);

/// Green below 60 °C, orange below 80, red from 80 or for a non-number.
QString temperatureColor(double celsius);
/// Green below 60 %, orange below 85, red from 85 or for a non-number.
QString loadColor(double percent);

}  // namespace OverviewFormat

}  // namespace ZelkorPro
