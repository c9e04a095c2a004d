#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DiskBenchmarkKit/DiskResult.hpp"

namespace DiskBenchmarkKit {

/// Sequential and random read/write speeds of the disk that holds a folder.
///
/// `run()` blocks the calling thread for the whole run (the caller picks a
/// worker); the other members are thread-safe. The observer is called on the
/// run's thread, only when the state changed. Test files are created exclusively
/// in the folder, bypass the page cache where the file system allows it, and are
/// removed on every way out; files a crashed run left behind are removed at the
/// next start, in the target folder and in every sweep folder.
class DiskBenchmark {
public:
    static constexpr const char* benchmarkVersion = "4.1";
    using StateObserver = std::function<void(const DiskBenchmarkState&)>;

    DiskBenchmark() = default;
    DiskBenchmark(const DiskBenchmark&) = delete;
    DiskBenchmark& operator=(const DiskBenchmark&) = delete;

    DiskBenchmarkState state() const;
    std::optional<DiskBenchmarkResult> lastResult() const;

    std::int64_t sequentialSize() const;
    void setSequentialSize(std::int64_t bytes);
    std::int64_t sequentialBlockSize() const;
    void setSequentialBlockSize(std::int64_t bytes);
    std::int64_t randomOperations() const;
    void setRandomOperations(std::int64_t count);
    std::int64_t randomBlockSize() const;
    void setRandomBlockSize(std::int64_t bytes);
    /// Absent: `defaultBenchmarkFolder()` ($TMPDIR or /tmp on a disk, else /var/tmp).
    std::optional<std::string> targetDirectory() const;
    void setTargetDirectory(std::optional<std::string> folder);
    /// Further folders a run may have written to (the other volumes on offer): each
    /// run removes the test files a killed run left there too, not only in its own.
    std::vector<std::string> sweepFolders() const;
    void setSweepFolders(std::vector<std::string> folders);
    /// Where a run without a target goes when the default folder cannot take the test
    /// files (not writable, too little room): the first of these that can, in order
    /// (the volumes the picker offers). The result names the folder it used.
    std::vector<std::string> fallbackFolders() const;
    void setFallbackFolders(std::vector<std::string> folders);

    void setStateObserver(StateObserver observer);

    /// Measures the nine workloads. A folder that cannot be written to, lacks room
    /// for the two test files, or sizes that make no run end in `failed` with a
    /// message before anything is measured; a read, write or flush error during
    /// the run (the volume filled up) ends it in `failed` with its reason, the
    /// files removed. A cancelled run ends in `idle`.
    void run();
    /// Stops the run at its next check; the files are removed and nothing is kept.
    void cancel();

    /// The default folder for runs without a target.
    static std::string defaultFolder();

private:
    void publish(const DiskBenchmarkState& state);

    mutable std::mutex m_mutex;
    std::mutex m_notifyMutex;
    DiskBenchmarkState m_state;
    std::optional<DiskBenchmarkResult> m_lastResult;
    bool m_cancelled = false;
    std::int64_t m_sequentialSize = 536'870'912;
    std::int64_t m_sequentialBlockSize = 1'048'576;
    std::int64_t m_randomOperations = 50'000;
    std::int64_t m_randomBlockSize = 4'096;
    std::optional<std::string> m_targetDirectory;
    std::vector<std::string> m_sweepFolders;
    std::vector<std::string> m_fallbackFolders;
    StateObserver m_observer;
};

/// Rounded geometric mean of the scores; 0 when empty or any score is 0.
std::int64_t diskTotalScore(const std::vector<DiskWorkloadResult>& workloads);

/// The reported workload from the samples of its batch (representative at index
/// count ÷ 2 of a stable sort by score, and the batch's statistics).
DiskWorkloadResult summariseSamples(const std::string& name, const std::vector<DiskWorkloadResult>& batch,
                                    double cv, bool cancelled);

/// Takes up to three samples of `body` (fewer once `cancelled`), and three more in
/// place of them when their coefficient of variation is above 0.05. Every sample
/// measures the processors' load and, on `disk` (a folder from
/// Platform::diskFolderOfDevice; absent: unmeasured), the other programs' traffic.
DiskWorkloadResult sampleWorkload(const std::string& name, const std::function<DiskWorkloadResult()>& body,
                                  const std::function<bool()>& cancelled,
                                  const std::function<void()>& afterSample,
                                  const std::optional<std::filesystem::path>& disk = std::nullopt);

}  // namespace DiskBenchmarkKit
