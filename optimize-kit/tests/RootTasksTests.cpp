#include <gtest/gtest.h>

#include <filesystem>

#include "OptimizeKit/OptimizeTasks.hpp"
#include "OptimizeKit/TaskExecution.hpp"
#include "OptimizeTestSupport.hpp"
#include "PrivilegedHelperKit/PrivilegedTaskCatalog.hpp"

namespace {

using namespace OptimizeKit;
namespace fs = std::filesystem;
namespace Catalog = PrivilegedHelperKit::PrivilegedTaskCatalog;

TEST(OptimizeRootTasks, EqualTheDaemonCatalogueEntryForEntry) {
    const auto root = OptimizeTasks::rootTasks();
    const auto& daemon = Catalog::macOSTable();
    ASSERT_EQ(root.size(), daemon.size());
    for (std::size_t i = 0; i < root.size(); ++i) {
        SCOPED_TRACE(daemon[i].id);
        EXPECT_EQ(root[i].id, daemon[i].id);
        EXPECT_EQ(root[i].command, daemon[i].argv);
        // What the daemon can do here is handed to it; the rest is unavailable, with its reason.
        if (Catalog::task(root[i].id)) {
            EXPECT_EQ(root[i].linuxStep.kind, OptimizeStep::Kind::helperTask);
        } else {
            EXPECT_EQ(root[i].linuxStep.kind, OptimizeStep::Kind::unavailable);
            EXPECT_EQ(root[i].linuxStep.unavailableReason, Catalog::unavailableReason(root[i].id));
        }
    }
}

TEST(OptimizeRootTasks, AOneClickRunExecutesNoRootTask) {
    // Every root command on this machine names a real program (or none at all); a run of
    // the whole catalogue must report each root task and start none of them.
    OptimizeTest::TempDir home;
    ExecutionOptions options;
    options.home = home.path();
    std::vector<OptimizeTask> root = OptimizeTasks::rootTasks();
    for (auto& task : root) {
        // Were a root task ever executed, this would leave a file behind.
        task.linuxStep.arguments = {"/usr/bin/touch", (home.path() / ("ran-" + task.id)).string()};
    }
    const auto results = handleTasks(root, RiskEnvironment(), options);
    ASSERT_EQ(results.size(), root.size());
    for (const auto& result : results) {
        SCOPED_TRACE(result.task.id);
        EXPECT_FALSE(result.succeeded);
        EXPECT_EQ(result.output, std::nullopt);
        EXPECT_FALSE(fs::exists(home.path() / ("ran-" + result.task.id)));
        if (result.task.linuxStep.kind == OptimizeStep::Kind::helperTask) {
            EXPECT_EQ(result.decision, OptimizeDecision::needsHelper());
        }
    }
}

}  // namespace
