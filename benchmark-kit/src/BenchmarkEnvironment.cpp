/*
 * Gathers the machine conditions of a run and decides whether they allow an official result.
 * captureProcessors reads the processor allowance alone, and capture adds power, thermal, memory,
 * system and build facts to it. ProcessorWatch calls its reader at each look and keeps the
 * narrowest processors seen, which narrow then folds into a captured environment.
 */
#include "BenchmarkKit/BenchmarkEnvironment.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <utility>

#include "BenchmarkKit/ThermalState.hpp"
#include "BenchmarkKit/WorkSplit.hpp"
#include "Platform/OsRelease.hpp"

namespace BenchmarkKit {

// NDEBUG is tested when this source is compiled, so the answer describes this build and not the
// caller's.
bool benchmarkIsDebugBuild() {
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

std::uint64_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 on failure, so 0 means the size is unknown.
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// Name "N", version "1" and a kernel "Linux" of release "2" give "N 1 (Linux 2)". The kernel part
// is dropped when the name already equals it.
std::string operatingSystemVersionText() {
    const auto os = Platform::readOperatingSystemName();
    std::string text = os.name;
    if (!os.version.empty()) text += (text.empty() ? "" : " ") + os.version;
    utsname u{};
    if (uname(&u) == 0 && os.name != u.sysname) {
        text += (text.empty() ? "" : " ") + std::string("(") + u.sysname + " " + u.release + ")";
    }
    return text;
}

BenchmarkEnvironment BenchmarkEnvironment::capture() {
    BenchmarkEnvironment env = captureProcessors();
    env.lowPowerMode = lowPowerModeEnabled();
    env.thermalState = thermalStateString();
    env.physicalMemory = physicalMemoryBytes();
    env.osVersion = operatingSystemVersionText();
    env.isDebug = benchmarkIsDebugBuild();
    return env;
}

BenchmarkEnvironment BenchmarkEnvironment::captureProcessors() {
    BenchmarkEnvironment env;
    const auto allowance = runProcessorAllowance();
    env.activeProcessorCount = allowance.count();
    env.machineProcessorCount = allowance.machineProcessors;
    env.processorsWorth = allowance.processorsWorth();
    switch (allowance.limit) {
        case Platform::ProcessorLimit::none: break;
        case Platform::ProcessorLimit::affinity: env.processorLimit = processorLimitAffinity; break;
        case Platform::ProcessorLimit::cpuset: env.processorLimit = processorLimitCpuset; break;
        case Platform::ProcessorLimit::quota: env.processorLimit = processorLimitQuota; break;
    }
    return env;
}

bool BenchmarkEnvironment::isOfficial() const {
    if (isDebug || lowPowerMode || limitedBelowMachine()) return false;
    return thermalState != "serious" && thermalState != "critical";
}

bool BenchmarkEnvironment::limitedBelowMachine() const {
    // A named limit counts even if the processor numbers match. Without one, a machine count of 0
    // is unknown and limits nothing.
    if (!processorLimit.empty()) return true;
    return machineProcessorCount > 0 && runProcessors() < static_cast<double>(machineProcessorCount);
}

double BenchmarkEnvironment::runProcessors() const {
    return processorsWorth > 0 ? processorsWorth : static_cast<double>(activeProcessorCount);
}

void BenchmarkEnvironment::keepNarrowerProcessors(const BenchmarkEnvironment& other) {
    const double theirs = other.runProcessors();
    const double ours = runProcessors();
    // The 1e-9 tolerance treats nearly equal fractions as a tie, which goes to the side that names
    // a limit. Ours 4 against theirs 2.5 takes theirs; 8 against 8 does so only if theirs alone
    // has a limit.
    const bool narrower =
        theirs < ours - 1e-9 || (theirs <= ours + 1e-9 && processorLimit.empty() && !other.processorLimit.empty());
    if (!narrower) return;
    activeProcessorCount = other.activeProcessorCount;
    machineProcessorCount = other.machineProcessorCount;
    processorsWorth = other.processorsWorth;
    processorLimit = other.processorLimit;
}

ProcessorWatch::ProcessorWatch(std::function<BenchmarkEnvironment()> read) : m_read(std::move(read)) { look(); }

void ProcessorWatch::look() {
    // Without a reader nothing is recorded, and narrow then leaves its argument unchanged.
    if (!m_read) return;
    const BenchmarkEnvironment now = m_read();
    if (!m_first) m_first = now;
    if (!m_narrowest)
        m_narrowest = now;
    else
        m_narrowest->keepNarrowerProcessors(now);
}

void ProcessorWatch::narrow(BenchmarkEnvironment& environment) const {
    if (m_narrowest) environment.keepNarrowerProcessors(*m_narrowest);
}

}  // namespace BenchmarkKit
