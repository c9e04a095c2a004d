#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "PrivilegedHelperKit/Decoded.hpp"
#include "PrivilegedHelperKit/HelperState.hpp"
#include "PrivilegedHelperKit/PrivilegedCommand.hpp"

namespace PrivilegedHelperKit {

/// The daemon's record of every hardware setting it took away from automatic
/// control, so that restore-all can hand it back even after a restart. A plain
/// value; the daemon owns the one instance and its file.
struct RestoreJournal {
    HelperState state;

    RestoreJournal() = default;
    explicit RestoreJournal(HelperState s) : state(std::move(s)) {}
    bool operator==(const RestoreJournal&) const = default;

    /// Changes the state as `command` will change the hardware: a forced fan mode
    /// is set, `auto_` removes the fan, a battery level replaces the last one,
    /// restore-all empties everything, a root task changes nothing.
    void record(const PrivilegedCommand& command);

    /// The commands that undo everything recorded: `setFan(i, auto_)` for each
    /// fan in ascending index order, then `setBatteryCare(off)` when the charge is capped.
    std::vector<PrivilegedCommand> restoreCommands() const;

    /// The file content: {"state":{...}} pretty-printed with members sorted by name.
    std::string encoded() const;
    /// Reads a file content of any layout; any invalid part fails the whole journal.
    static Decoded<RestoreJournal> decoded(std::string_view data);
};

}  // namespace PrivilegedHelperKit
