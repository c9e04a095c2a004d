#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "Platform/SystemRoots.hpp"
#include "MonitorKit/ProcessReading.hpp"
#include "MonitorKit/ProcessScanner.hpp"

namespace MonitorKit {

/// Every process of the machine with its CPU share since this sampler's previous
/// pass, its memory, name, path and application.
///
/// A process's first pass reports a share of 0, as does a pid reused by a new
/// process (another start time) and a CPU counter that went backwards. The share
/// is measured between the walks that read the counters (ProcessScanner::Entry::
/// readNanos): counters carried over unread repeat the last share. A failed
/// listing returns nothing and keeps the previous counters, so the next pass
/// still has rates for the survivors.
///
/// Thread-safe: passes of one sampler are serialised. Samplers on the same
/// scanner share its walk of /proc when they run close together.
class ProcessSampler {
public:
    /// The counters of a process at this sampler's last pass.
    struct Prior {
        std::uint64_t cpuTicks = 0;   ///< CPU time, ns
        std::uint64_t wallTicks = 0;  ///< the pass's monotonic time, ns
        std::uint64_t startTicks = 0; ///< start time: one lifetime of the pid
        double rate = 0;              ///< the share reported at that pass
        bool measured = false;        ///< whether `rate` was measured
    };

    explicit ProcessSampler(ProcessScanner& scanner = ProcessScanner::shared());
    ProcessSampler(const ProcessSampler&) = delete;
    ProcessSampler& operator=(const ProcessSampler&) = delete;

    /// One pass: every process, highest CPU share first, then larger footprint;
    /// equal ones in pid order.
    std::vector<ProcessReading> sampleAll();
    /// The first `limit` readings of a full pass (none for a limit of 0 or below).
    std::vector<ProcessReading> sample(int limit);

    /// Whether process listing works here: more than 3 processes are listed.
    /// Stateless; any thread.
    static bool isAvailable(const Platform::SystemRoots& roots = {});

private:
    ProcessScanner& m_scanner;
    std::mutex m_mutex;
    struct Counted {
        std::int32_t pid = 0;
        Prior prior;
    };
    // Ascending pid, as the walks list them: matched against the next walk in one
    // sweep; the two vectors swap roles so a pass allocates nothing for them.
    std::vector<Counted> m_priors;
    std::vector<Counted> m_nextPriors;
    std::optional<std::uint64_t> m_lastSequence;
};

}  // namespace MonitorKit
