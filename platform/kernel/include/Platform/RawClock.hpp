#pragma once

namespace Platform {

/// Seconds on a steady clock that time adjustments neither step nor slew (the raw
/// hardware rate), from an arbitrary start: for timing short runs against each other.
double rawMonotonicSeconds();

}  // namespace Platform
