/*
 * Checks how OptimizeRunner hands work from a worker to an owner executor and when its state
 * changes become visible. Both executors are manual: nothing runs until runAll is called, so a
 * test can look at the runner between the two stages. The order is run, worker.runAll, then
 * owner.runAll, which publishes the results.
 */
#include <gtest/gtest.h>

#include "BaseKit/ManualExecutor.hpp"
#include "OptimizeKit/OptimizeRunner.hpp"
#include "OptimizeTestSupport.hpp"
#include "ZelkorTest/OwnerTeardown.hpp"

namespace {

using namespace OptimizeKit;

OptimizeTask printTask(const std::string& id, const std::string& text) {
    OptimizeTask task;
    task.id = id;
    task.linuxStep = {OptimizeStep::Kind::command, {OptimizeTest::script("print-args.sh"), text}, {}};
    return task;
}

// A root task needs no script: it gets a needsHelper decision, so its step is not executed.
OptimizeTask rootTask(const std::string& id) {
    OptimizeTask task;
    task.id = id;
    task.privilege = OptimizePrivilege::root;
    task.linuxStep.kind = OptimizeStep::Kind::helperTask;
    return task;
}

class OptimizeRunnerTest : public ::testing::Test {
  protected:
    OptimizeRunnerTest() {
        // Set before any run, so changes records both flips: true at the start, false at the end.
        runner.setChangeHandler([this] { changes.push_back(runner.isRunning()); });
    }
    // The executors are declared before the runner because members are built in this order and
    // destroyed in reverse; the runner must not outlive them.
    BaseKit::ManualExecutor worker;
    BaseKit::ManualExecutor owner;
    OptimizeRunner runner{worker, owner};
    std::vector<bool> changes;
};

TEST_F(OptimizeRunnerTest, ResultsAppearAllAtOnceWhenTheRunEnds) {
    ASSERT_TRUE(
        runner.run({printTask("a", "first"), rootTask("flush-dns"), printTask("b", "second")}, {}, {}));
    EXPECT_TRUE(runner.isRunning());
    EXPECT_TRUE(runner.results().empty());

    worker.runAll();
    EXPECT_TRUE(runner.isRunning());  // not published before the owner thread takes it
    EXPECT_TRUE(runner.results().empty());
    owner.runAll();

    EXPECT_FALSE(runner.isRunning());
    ASSERT_EQ(runner.results().size(), 3u);
    EXPECT_EQ(runner.results()[0].output, "first\n");
    EXPECT_TRUE(runner.results()[0].succeeded);
    // A task that did not run still holds its place among the results.
    EXPECT_EQ(runner.results()[1].decision, OptimizeDecision::needsHelper());
    EXPECT_FALSE(runner.results()[1].succeeded);
    EXPECT_EQ(runner.results()[2].id(), "b");
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(OptimizeRunnerTest, SecondRunReplacesResultsAndIsRefusedWhileRunning) {
    runner.run({printTask("a", "one"), printTask("b", "two")}, {}, {});
    worker.runAll();
    owner.runAll();
    ASSERT_EQ(runner.results().size(), 2u);

    ASSERT_TRUE(runner.run({printTask("c", "three")}, {}, {}));
    // Refused while "c" is still queued. The single result and the empty worker queue at the end
    // show that "d" was dropped, not postponed.
    EXPECT_FALSE(runner.run({printTask("d", "four")}, {}, {}));
    EXPECT_EQ(runner.results().size(), 2u);  // the previous run's list stays visible
    worker.runAll();
    owner.runAll();
    ASSERT_EQ(runner.results().size(), 1u);
    EXPECT_EQ(runner.results()[0].id(), "c");
    EXPECT_EQ(worker.pending(), 0u);
}

TEST_F(OptimizeRunnerTest, EmptyListStillFlipsRunning) {
    runner.run({}, {}, {});
    worker.runAll();
    owner.runAll();
    EXPECT_FALSE(runner.isRunning());
    EXPECT_TRUE(runner.results().empty());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST(OptimizeRunner, DestroyedRunnerLeavesItsGoneOwnerAlone) {
    // The runner and then its owner executor go before the worker took the run: it
    // never starts, and nothing is posted to the dead owner.
    BaseKit::ManualExecutor worker;
    ZelkorTest::DisposableOwner owner;
    bool changedAfter = false;
    {
        OptimizeRunner runner(worker, *owner);
        runner.run({printTask("a", "x")}, {}, {});
        // Set after run, so the flip to running is not recorded and any call would come from the
        // later steps.
        runner.setChangeHandler([&] { changedAfter = true; });
    }
    owner.destroy();
    // The queued job outlived the runner and is still counted as one, though it has no effect.
    EXPECT_EQ(worker.runAll(), 1u);
    EXPECT_FALSE(changedAfter);
}

}  // namespace
