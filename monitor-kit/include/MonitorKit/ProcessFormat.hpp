#pragma once

#include <string>

namespace MonitorKit {

/// Texts and arithmetic that every process list uses. Pure; any thread.
namespace ProcessFormat {

/// A percentage without the "%" sign: "0" for anything not a finite number above
/// 0; one decimal ("%.1f", always ".") below 10 after rounding to one decimal;
/// else the nearest integer. Rounding is half away from zero.
std::string share(double percent);

/// `cpuFraction` (share of one core) as a percentage of the whole machine,
/// capped at 100; 0 for no cores or a fraction that is not a finite number above 0.
double machineSharePercent(double cpuFraction, int logicalCores);

}  // namespace ProcessFormat

}  // namespace MonitorKit
