#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SmcTransport.hpp"

#include "PrivilegedHelperKit/Decoded.hpp"
#include "PrivilegedHelperKit/HelperState.hpp"
#include "PrivilegedHelperKit/PrivilegedCommand.hpp"

namespace PrivilegedHelperKit {

/// The daemon's record of every hardware setting it took away from automatic
/// control, so that restore-all can hand it back even after a restart. A plain
/// value; the daemon owns the one instance and its file.
///
/// Fan numbers are only positions in the controller's fan list, which moves when
/// the kernel numbers its chips differently: where the controller names its fans'
/// hardware, each forced fan also carries that identity, and the daemon places the
/// entries on the fans as opened now before it acts on them.
struct RestoreJournal {
    /// A forced fan whose hardware is not on the controller as opened now, or an
    /// entry of an older daemon (no identity) that cannot be tied to a fan for sure.
    struct AbsentFan {
        /// Its number when it was last placed.
        std::int64_t index = 0;
        FanMode mode = FanMode::auto_;
        std::optional<Platform::SmcFanIdentity> identity;
        bool operator==(const AbsentFan&) const = default;
    };

    /// Forced fans by their number on the controller as opened now, and the charge limit.
    HelperState state;
    /// The hardware of forced fans of `state`, by the same number; a fan without an
    /// entry is named by its number alone (a controller whose numbers are stable, or
    /// an entry of an older daemon).
    std::map<std::int64_t, Platform::SmcFanIdentity> fanIdentities;
    std::vector<AbsentFan> absentFans;

    RestoreJournal() = default;
    explicit RestoreJournal(HelperState s) : state(std::move(s)) {}
    bool operator==(const RestoreJournal&) const = default;

    /// Changes the state as `command` will change the hardware: a forced fan mode
    /// is set (with `identity`, the fan's hardware, when the controller names it),
    /// `auto_` removes the fan (and an absent entry of the same hardware), a battery
    /// level replaces the last one, restore-all empties everything, a root task
    /// changes nothing.
    void record(const PrivilegedCommand& command,
                const std::optional<Platform::SmcFanIdentity>& identity = std::nullopt);

    /// The commands that undo everything recorded: `setFan(i, auto_)` for each
    /// fan in ascending index order, then `setBatteryCare(off)` when the charge is capped.
    std::vector<PrivilegedCommand> restoreCommands() const;

    /// The file content: {"state":{...}} pretty-printed with members sorted by name,
    /// plus "fanIdentities" ({"0":{"device":..,"driver":..,"channel":1}}) and
    /// "absentFans" ([{"index":0,"mode":"cool",...identity}]) when not empty. A daemon
    /// that knows only "state" still reads it.
    std::string encoded() const;
    /// Reads a file content of any layout, with or without the identity members;
    /// any invalid part fails the whole journal.
    static Decoded<RestoreJournal> decoded(std::string_view data);
};

}  // namespace PrivilegedHelperKit
