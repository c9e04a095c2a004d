/*
 * Pins down which reason OptimizePlanner::decide gives when several apply, and how risks convert
 * to and from text. A table of tasks and environments is run through decide, with each row
 * compared to a full decision. The second test walks allRisks against a fixed list, so it also
 * fixes their order.
 */
#include <gtest/gtest.h>

#include "OptimizeKit/OptimizePlanner.hpp"

namespace {

using namespace OptimizeKit;
using Kind = OptimizeStep::Kind;

// The reason text is set just for an unavailable step, to match the "not here" that the table
// expects decide to pass on.
OptimizeTask makeTask(OptimizePrivilege privilege, std::set<OptimizeRisk> skipWhen,
                      Kind kind = Kind::command) {
    OptimizeTask task;
    task.id = "t";
    task.privilege = privilege;
    task.skipWhen = std::move(skipWhen);
    task.linuxStep.kind = kind;
    task.linuxStep.unavailableReason = kind == Kind::unavailable ? "not here" : "";
    return task;
}

TEST(OptimizePlanner, DecidesByRiskThenAvailabilityThenPrivilege) {
    constexpr auto user = OptimizePrivilege::user;
    constexpr auto root = OptimizePrivilege::root;
    using R = OptimizeRisk;
    // RiskEnvironment takes active risks first and unknown ones second. The true in
    // skipped(R::bluetoothInUse, true) marks a skip due to an unknown state.
    struct Case {
        const char* name;
        OptimizeTask task;
        RiskEnvironment env;
        OptimizeDecision expected;
    };
    // Rows where two reasons apply fix the ranking: a root task under its own risk expects
    // skipped, not needsHelper, and an active battery risk wins over unknown Bluetooth.
    const Case cases[] = {
        {"user task, calm environment", makeTask(user, {}), {}, OptimizeDecision::run()},
        {"root task, calm environment",
         makeTask(root, {}, Kind::helperTask),
         {},
         OptimizeDecision::needsHelper()},
        {"user task under its risk", makeTask(user, {R::onBattery}), RiskEnvironment({R::onBattery}),
         OptimizeDecision::skipped(R::onBattery)},
        {"user task, other risk active", makeTask(user, {R::onBattery}), RiskEnvironment({R::vpnActive}),
         OptimizeDecision::run()},
        {"root task under its risk is skipped, not needsHelper",
         makeTask(root, {R::externalDisk}, Kind::helperTask),
         RiskEnvironment({R::externalDisk, R::onBattery}), OptimizeDecision::skipped(R::externalDisk)},
        {"unknown state forbids like a held risk", makeTask(root, {R::bluetoothInUse}, Kind::helperTask),
         RiskEnvironment({}, {R::bluetoothInUse}), OptimizeDecision::skipped(R::bluetoothInUse, true)},
        {"a held risk is reported before an unknown one", makeTask(user, {R::bluetoothInUse, R::onBattery}),
         RiskEnvironment({R::onBattery}, {R::bluetoothInUse}), OptimizeDecision::skipped(R::onBattery)},
        {"unknown state of another risk does not forbid", makeTask(user, {R::onBattery}),
         RiskEnvironment({}, {R::bluetoothInUse}), OptimizeDecision::run()},
        {"nothing to run here",
         makeTask(user, {}, Kind::unavailable),
         {},
         OptimizeDecision::unavailable("not here")},
        {"lowDiskSpace forbids only tasks that list it", makeTask(user, {}),
         RiskEnvironment({R::lowDiskSpace}), OptimizeDecision::run()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decision = OptimizePlanner::decide(c.task, c.env);
        EXPECT_EQ(decision, c.expected);
        // Only the run decision is runnable; needsHelper, skipped and unavailable all keep
        // handleTask from acting.
        EXPECT_EQ(decision.isRunnable(), c.expected.kind == OptimizeDecision::Kind::run);
    }
}

TEST(OptimizeRisk, RawValuesAndNames) {
    const std::pair<const char*, const char*> expected[] = {
        {"vpnActive", "VPN is active"},
        {"externalDisk", "External disk mounted"},
        {"bluetoothInUse", "Bluetooth device in use"},
        {"onBattery", "Running on battery"},
        {"lowDiskSpace", "Low disk space"},
    };
    // Must stop the test on a mismatch, since the loop uses indexes of allRisks to read expected.
    ASSERT_EQ(allRisks.size(), std::size(expected));
    for (std::size_t i = 0; i < allRisks.size(); ++i) {
        EXPECT_EQ(rawValue(allRisks[i]), expected[i].first);
        EXPECT_EQ(displayName(allRisks[i]), expected[i].second);
        EXPECT_EQ(riskFromRawValue(expected[i].first), allRisks[i]);
    }
    // Parsing is exact, case included: "vpnActive" is known, "VPNActive" is not.
    EXPECT_EQ(riskFromRawValue("VPNActive"), std::nullopt);
    EXPECT_EQ(riskFromRawValue(""), std::nullopt);
}

}  // namespace
