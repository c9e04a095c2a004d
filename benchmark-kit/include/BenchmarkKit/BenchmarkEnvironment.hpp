#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace BenchmarkKit {

/// The machine and power state under which a benchmark ran; stamped into the
/// result of every benchmark library.
struct BenchmarkEnvironment {
    bool lowPowerMode = false;
    std::string thermalState = "nominal";
    std::int64_t activeProcessorCount = 0;
    std::uint64_t physicalMemory = 0;
    std::string osVersion;
    bool isDebug = false;
    /// Processors online on the machine that ran it; 0 in records saved before it was
    /// kept (unknown). `activeProcessorCount` is what the run itself could use.
    std::int64_t machineProcessorCount = 0;
    /// What held the run below the machine's processors: "" (nothing), "affinity",
    /// "cpuset" or "quota" (the processorLimit texts).
    std::string processorLimit = {};
    /// Processors' worth of time the run could use (a quota may grant one and a half);
    /// 0 when not kept, then `activeProcessorCount` stands for it.
    double processorsWorth = 0;
    /// The name of the machine that ran it, as the screens name machines (the library
    /// cannot: the screen stamps it on a result it receives); empty in records saved
    /// before it was kept.
    std::string machineModel = {};

    /// Reads the live state of this machine. Never fails.
    static BenchmarkEnvironment capture();
    /// The processor fields of capture() alone (activeProcessorCount,
    /// machineProcessorCount, processorLimit, processorsWorth): what a run started now
    /// may use, from the one reading of runProcessorAllowance. The rest keeps its defaults.
    static BenchmarkEnvironment captureProcessors();

    /// The environment half of the official-run test: not a debug build, not in
    /// low-power mode, neither "serious" nor "critical", and not held below the
    /// machine's processors (such a score is not the machine's).
    bool isOfficial() const;

    /// Whether the run could use fewer processors than the machine has.
    bool limitedBelowMachine() const;
    /// The processors' worth the run could use: `processorsWorth`, else
    /// `activeProcessorCount`.
    double runProcessors() const;
    /// Takes the processor fields of `other` when they are narrower (a smaller worth, or
    /// the same worth with a limit named): a run that read its processors more than once
    /// records the narrowest reading, so it never names more than it had throughout.
    void keepNarrowerProcessors(const BenchmarkEnvironment& other);

    friend bool operator==(const BenchmarkEnvironment&, const BenchmarkEnvironment&) = default;
};

/// The processors a run was held to while it measured: read as the run starts and after
/// every sample, on the run's own thread, keeping the narrowest reading. An allowance
/// narrowed (taskset, a cpuset, a quota) after the start and widened again before the
/// end is still what those samples had, so a look at the start and the end alone misses it.
class ProcessorWatch {
public:
    /// `read` absent: nothing is read and `narrowest()` stays absent.
    explicit ProcessorWatch(std::function<BenchmarkEnvironment()> read);
    /// Reads the allowance now and keeps it when narrower than what was kept.
    void look();
    /// The first reading: what the run may use as it starts.
    const std::optional<BenchmarkEnvironment>& first() const { return m_first; }
    const std::optional<BenchmarkEnvironment>& narrowest() const { return m_narrowest; }
    /// Takes the narrowest reading into `environment` when it is narrower.
    void narrow(BenchmarkEnvironment& environment) const;

private:
    std::function<BenchmarkEnvironment()> m_read;
    std::optional<BenchmarkEnvironment> m_first;
    std::optional<BenchmarkEnvironment> m_narrowest;
};

/// The processorLimit texts of an environment.
inline constexpr const char* processorLimitAffinity = "affinity";
inline constexpr const char* processorLimitCpuset = "cpuset";
inline constexpr const char* processorLimitQuota = "quota";

/// Whether this library is a debug build (assertions on): its measurements are
/// then not comparable with others.
bool benchmarkIsDebugBuild();

/// "<distribution name> <version> (Linux <kernel release>)".
std::string operatingSystemVersionText();

/// Installed memory in bytes.
std::uint64_t physicalMemoryBytes();

}  // namespace BenchmarkKit
