#pragma once

// Runs the cleaning engines to the end on two queues the test drives itself: the
// engine's own thread and its workers.
#include <FullCleanerKit/FullCleanScanner.hpp>

#include "ZelkorTest/QueueExecutor.hpp"

#include <filesystem>

namespace CleanerEngineRuns {

/// Runs queued work until `done` holds or nothing is left to run.
template <typename Done>
void pump(ZelkorTest::QueueExecutor& owner, ZelkorTest::QueueExecutor& workers, Done done) {
    for (int i = 0; i < 1'000'000 && !done(); ++i)
        if (!workers.runOne() && !owner.runOne()) break;
}

/// Starts an engine's operation with a completion callback (whatever it is handed) and
/// runs the queues until it is called; whether it was.
template <typename Start>
bool runToEnd(ZelkorTest::QueueExecutor& owner, ZelkorTest::QueueExecutor& workers, Start start) {
    bool done = false;
    start([&](auto&&...) { done = true; });
    pump(owner, workers, [&] { return done; });
    return done;
}

/// A full cleaner environment that finds no applications and no tools outside `root`.
inline FullCleanerKit::ScannerEnvironment fixtureEnvironment(const std::filesystem::path& root) {
    FullCleanerKit::ScannerEnvironment environment;
    environment.applicationFolders = {root / "Applications"};
    environment.flatpakInstallations = std::vector<InstalledAppsKit::FlatpakInstallation>{};
    environment.desktopEntryFolders = std::vector<std::filesystem::path>{};
    environment.appImageFolders = std::vector<std::filesystem::path>{};
    environment.toolSearchDirectories = {};
    return environment;
}

}  // namespace CleanerEngineRuns
