#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PrivilegedHelperKit/PrivilegedTask.hpp"

namespace PrivilegedHelperKit::PrivilegedTaskCatalog {

/// The twelve tasks with the macOS programs that do them, in catalogue order.
/// Kept as data: it defines the task identifiers the application may send.
const std::vector<PrivilegedTask>& macOSTable();

/// The same tasks as Linux does them, for the identifiers that have a Linux
/// counterpart (catalogue order). "purge-memory" and "renew-dhcp" are completed
/// by CatalogTaskExecutor::runOnThisPlatform (drop_caches write, interface name).
const std::vector<PrivilegedTask>& linuxTable();

/// The table of the platform this library was built for; what the daemon runs.
const std::vector<PrivilegedTask>& all();

/// The first task of `table` whose id equals `id` exactly (case-sensitive).
std::optional<PrivilegedTask> task(std::string_view id, const std::vector<PrivilegedTask>& table);
/// The same in all().
std::optional<PrivilegedTask> task(std::string_view id);

/// Why a catalogue identifier has no task on this platform; no value for an
/// identifier that has one or that is not in the catalogue at all.
std::optional<std::string> unavailableReason(std::string_view id);

/// The problems of a table, one text per problem, each starting with the task id:
/// ": empty argv", ": non-absolute exe <argv0>", ": tilde in <arg>",
/// ": shell metachar in <arg>" (any of ; & | and the backquote).
std::vector<std::string> validate(const std::vector<PrivilegedTask>& table);
/// validate(all()).
std::vector<std::string> validate();

}  // namespace PrivilegedHelperKit::PrivilegedTaskCatalog
