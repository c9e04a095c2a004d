#pragma once

#include <optional>

#include "BenchmarkKit/WorkSplit.hpp"

namespace ZelkorPro::Testing {

/// A gauge that sees the machine quiet around every sample. The live gauge reads every
/// thread on the machine twice per sample: on a busy machine that is most of a screen
/// test's run, and what it measures is the benchmark kits' own tests' concern. With it a
/// screen's results are official whatever else the machine runs.
inline BenchmarkKit::LoadGauge quietLoadGauge() {
    return [] { return [] { return std::optional<double>(0.0); }; };
}

}  // namespace ZelkorPro::Testing
