#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "BenchmarkKit/WorkloadResult.hpp"

namespace BenchmarkKit {

/// What one measurement of a workload reports.
struct Measurement {
    double elapsed = 0;  ///< seconds between the two clock readings around the timed work
    double work = 0;     ///< rate in `unit`; 0 when no valid measurement was made
    std::string unit;
    /// Monotonic seconds at the start of the timed work (NaN when unknown); lets
    /// concurrent copies of one workload be put on one time line.
    double startedAt = std::numeric_limits<double>::quiet_NaN();

    /// The amount of work done, in the unit times seconds.
    double amount() const { return work * std::max(elapsed, 1e-6); }
};

/// The fixed amount of work W over the measured time, W / max(elapsed, 1e-6).
inline double rateOf(double amount, double elapsed) { return amount / std::max(elapsed, 1e-6); }

/// How much of its full work one measurement of a workload does. 1, the default, is
/// the benchmark's own size, the only one its reference rate and its scores are made
/// for. A smaller fraction cuts the workload's data or its repeat count in proportion
/// (each workload's comment says which), so that a check can run every workload for
/// real in a fraction of the time; its rate is then no benchmark result.
struct WorkloadScale {
    double fraction = 1;

    /// `full` times the fraction, rounded to nearest, never below `least`; a fraction
    /// that is not above 0 counts as 1, so the full size is exact.
    std::int64_t of(std::int64_t full, std::int64_t least = 1) const {
        if (!(fraction > 0) || fraction == 1) return std::max(full, least);
        return std::max(static_cast<std::int64_t>(std::llround(static_cast<double>(full) * fraction)), least);
    }
};

/// One CPU benchmark workload: an immutable value that knows its name,
/// category, unit and the rate that scores 100, and measures itself on the
/// calling thread. Calls may run on several threads at once.
class Workload {
  public:
    Workload(std::string name, WorkloadCategory category, std::string unit, double referenceRate,
             WorkloadScale scale = {})
        : m_name(std::move(name)),
          m_category(category),
          m_unit(std::move(unit)),
          m_referenceRate(referenceRate),
          m_scale(scale) {}
    virtual ~Workload() = default;

    const std::string& name() const { return m_name; }
    WorkloadCategory category() const { return m_category; }
    const std::string& unit() const { return m_unit; }
    double referenceRate() const { return m_referenceRate; }
    const WorkloadScale& scale() const { return m_scale; }

    /// One single-thread measurement: builds its data, times the work, feeds the sink.
    virtual Measurement measure() const = 0;
    /// A self-check of the kernel on a small fixed input.
    virtual bool validate() const { return true; }

  protected:
    /// A measurement that did no valid work (cancelled, or a call failed).
    Measurement noWork(double elapsed = 0) const { return {elapsed, 0, m_unit}; }
    Measurement finished(double amount, double t0, double t1) const {
        return {t1 - t0, rateOf(amount, t1 - t0), m_unit, t0};
    }

  private:
    std::string m_name;
    WorkloadCategory m_category;
    std::string m_unit;
    double m_referenceRate;
    WorkloadScale m_scale;
};

/// A workload that can spread one run of its work over several threads itself.
class CooperativeWorkload : public Workload {
  public:
    using Workload::Workload;
    /// The same total work as `measure()`, split into `threads` chunks run in parallel.
    virtual Measurement runCooperative(int threads) const { return (void)threads, measure(); }
};

}  // namespace BenchmarkKit
