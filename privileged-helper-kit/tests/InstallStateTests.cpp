/*
 * Fixes how the helper's install state is derived, shown and used. A raw status and two build
 * texts map to a state; the state then gives a text, a suggested action and the decision whether a
 * privileged command may run.
 */
#include <gtest/gtest.h>

#include "PrivilegedHelperKit/HelperInstallState.hpp"

using namespace PrivilegedHelperKit;

TEST(HelperInstallStateTest, TextsActionsAndRawValues) {
    struct Row { HelperInstallState state; const char* raw; const char* text; HelperAction action; bool operational; };
    const Row rows[] = {
        {HelperInstallState::notRegistered, "notRegistered", "Not installed", HelperAction::install, false},
        {HelperInstallState::requiresApproval, "requiresApproval",
         "Waiting for approval in System Settings \u203A Login Items", HelperAction::openLoginItems, false},
        {HelperInstallState::enabled, "enabled", "Installed and running", HelperAction::none, true},
        {HelperInstallState::requiresUpdate, "requiresUpdate", "Update available \u2014 reinstall the helper",
         HelperAction::reinstall, false},
        {HelperInstallState::failed, "failed", "Installation failed", HelperAction::install, false},
    };
    // One pass checks both directions of the raw value, so a name changed on only one side fails
    // here.
    for (const Row& r : rows) {
        EXPECT_EQ(rawValue(r.state), r.raw);
        EXPECT_EQ(helperInstallStateFromRawValue(r.raw), r.state);
        EXPECT_EQ(statusText(r.state), r.text);
        EXPECT_EQ(primaryAction(r.state), r.action);
        EXPECT_EQ(isOperational(r.state), r.operational);
    }
    // Raw values match exactly, with case: "enabled" is known, "Enabled" is not.
    EXPECT_FALSE(helperInstallStateFromRawValue("Enabled"));
    EXPECT_FALSE(helperInstallStateFromRawValue(""));
    for (HelperAction a : {HelperAction::install, HelperAction::reinstall, HelperAction::openLoginItems, HelperAction::none}) {
        EXPECT_EQ(helperActionFromRawValue(rawValue(a)), a);
    }
    EXPECT_FALSE(helperActionFromRawValue("Install"));
}

TEST(HelperInstallMapperTest, StatusTable) {
    using S = HelperInstallState;
    struct Case { int raw; std::optional<std::string> installed; const char* bundled; S expected; };
    // The builds matter only for status 1: "41" installed against "42" bundled needs an update,
    // while equal builds or an unknown installed build count as enabled. Status 2 stays at waiting
    // for approval even when the builds differ. Statuses 0 and 3 both mean not registered, and the
    // values outside 0 to 3 tried here, 4, 99 and -1, give failed.
    const Case cases[] = {
        {1, std::nullopt, "0", S::enabled},        {1, "41", "42", S::requiresUpdate}, {1, "42", "42", S::enabled},
        {0, std::nullopt, "0", S::notRegistered},  {3, std::nullopt, "0", S::notRegistered},
        {2, std::nullopt, "0", S::requiresApproval}, {2, "41", "42", S::requiresApproval},
        {4, std::nullopt, "0", S::failed},         {99, std::nullopt, "0", S::failed}, {-1, std::nullopt, "0", S::failed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HelperInstallMapper::map(c.raw, c.installed, c.bundled), c.expected) << c.raw;
    }
}

TEST(PrivilegedGateTest, OnlyRestoreAllOutsideEnabled) {
    const HelperInstallState states[] = {HelperInstallState::notRegistered, HelperInstallState::requiresApproval,
                                         HelperInstallState::enabled, HelperInstallState::requiresUpdate,
                                         HelperInstallState::failed};
    // One command of every kind except restoreAll, which has its own expectation below.
    const PrivilegedCommand others[] = {PrivilegedCommand::setFan(0, FanMode::cool),
                                        PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80),
                                        PrivilegedCommand::runRootTask("purge-memory")};
    for (HelperInstallState state : states) {
        // Restoring must stay possible in whatever state the helper is, since it is the way to
        // give control back. The other commands need enabled, so even a helper that merely
        // requires an update refuses them.
        EXPECT_TRUE(PrivilegedGate::canPerform(PrivilegedCommand::restoreAll(), state));
        for (const auto& command : others) {
            EXPECT_EQ(PrivilegedGate::canPerform(command, state), state == HelperInstallState::enabled)
                << rawValue(state) << " " << command.encoded();
        }
    }
}
