/*
 * Describes how far the helper's installation has come and what the user can do about it.
 * HelperInstallMapper turns a numeric registration status and two build texts into a state;
 * statusText and primaryAction then turn that state into a message and a button action, and
 * PrivilegedGate decides which commands may go out in it. The functions hold no state of their
 * own. The raw texts convert both ways by searching the constant lists.
 */
#include "PrivilegedHelperKit/HelperInstallState.hpp"

#include <array>

namespace PrivilegedHelperKit {

namespace {
// helperActionFromRawValue finds only what is listed here, so a new action must be added to this
// list as well as to rawValue; `allStates` has the same role for states.
constexpr std::array<HelperAction, 4> allActions{HelperAction::install, HelperAction::reinstall,
                                                 HelperAction::openLoginItems, HelperAction::none};
constexpr std::array<HelperInstallState, 5> allStates{
    HelperInstallState::notRegistered, HelperInstallState::requiresApproval, HelperInstallState::enabled,
    HelperInstallState::requiresUpdate, HelperInstallState::failed};
}  // namespace

std::string_view rawValue(HelperAction action) {
    switch (action) {
    case HelperAction::install: return "install";
    case HelperAction::reinstall: return "reinstall";
    case HelperAction::openLoginItems: return "openLoginItems";
    case HelperAction::none: return "none";
    }
    return "none";
}

std::optional<HelperAction> helperActionFromRawValue(std::string_view raw) {
    for (HelperAction action : allActions) {
        if (rawValue(action) == raw) return action;
    }
    return std::nullopt;
}

std::string_view rawValue(HelperInstallState state) {
    switch (state) {
    case HelperInstallState::notRegistered: return "notRegistered";
    case HelperInstallState::requiresApproval: return "requiresApproval";
    case HelperInstallState::enabled: return "enabled";
    case HelperInstallState::requiresUpdate: return "requiresUpdate";
    case HelperInstallState::failed: return "failed";
    }
    return "failed";
}

std::optional<HelperInstallState> helperInstallStateFromRawValue(std::string_view raw) {
    for (HelperInstallState state : allStates) {
        if (rawValue(state) == raw) return state;
    }
    return std::nullopt;
}

std::string_view statusText(HelperInstallState state) {
    switch (state) {
    case HelperInstallState::notRegistered: return "Not installed";
    case HelperInstallState::requiresApproval: return "Waiting for approval in System Settings \u203A Login Items";
    case HelperInstallState::enabled: return "Installed and running";
    case HelperInstallState::requiresUpdate: return "Update available \u2014 reinstall the helper";
    case HelperInstallState::failed: return "Installation failed";
    }
    return "Installation failed";
}

// A failed installation offers the same action as a missing one, so the user can simply try again.
HelperAction primaryAction(HelperInstallState state) {
    switch (state) {
    case HelperInstallState::notRegistered: return HelperAction::install;
    case HelperInstallState::requiresApproval: return HelperAction::openLoginItems;
    case HelperInstallState::enabled: return HelperAction::none;
    case HelperInstallState::requiresUpdate: return HelperAction::reinstall;
    case HelperInstallState::failed: return HelperAction::install;
    }
    return HelperAction::install;
}

// An outdated helper is not operational, although it is registered.
bool isOperational(HelperInstallState state) { return state == HelperInstallState::enabled; }

HelperInstallState HelperInstallMapper::map(int statusRawValue, const std::optional<std::string>& installedBuild,
                                            std::string_view bundledBuild) {
    switch (statusRawValue) {
    case 0:
    case 3: return HelperInstallState::notRegistered;
    case 1:
        // The builds matter only for this status. With "41" installed and "42" bundled the result
        // is requiresUpdate, for which primaryAction gives reinstall; an unknown installed build
        // counts as enabled.
        if (installedBuild && *installedBuild != bundledBuild) return HelperInstallState::requiresUpdate;
        return HelperInstallState::enabled;
    case 2: return HelperInstallState::requiresApproval;
    // A status number without a case of its own is reported as a failure, not taken for a working
    // helper.
    default: return HelperInstallState::failed;
    }
}

// restore-all passes in every state, so settings already forced can still be handed back when the
// helper is outdated or failed; other commands need an enabled helper.
bool PrivilegedGate::canPerform(const PrivilegedCommand& command, HelperInstallState state) {
    return state == HelperInstallState::enabled || command.kind() == PrivilegedCommand::Kind::restoreAll;
}

}  // namespace PrivilegedHelperKit
