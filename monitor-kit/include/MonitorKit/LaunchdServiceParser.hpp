#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// Reads job labels out of the text that the launchctl tool prints. Pure
/// functions of their arguments: they run nothing, never throw and may be called
/// from any thread. Text of an unexpected shape simply yields fewer entries.
namespace MonitorKit::LaunchdServiceParser {

/// One line of a services block: an optional pid and a label.
struct ServiceEntry {
    std::optional<std::int32_t> pid;
    std::string label;
    bool operator==(const ServiceEntry&) const = default;
};

/// The job listing ("list": tab-separated pid, status, label) as label by pid.
/// Lines without a running pid (of 1 or more) or without a label are skipped; a
/// later line for the same pid replaces an earlier one.
std::unordered_map<std::int32_t, std::string> labelsByPID(std::string_view listOutput);

/// The label that owns a process, from the description of its domain ("print
/// pid/<pid>"): among the entries of that pid (all entries when `pid` is absent)
/// the first well-formed dotted label, else the first label; absent when none.
std::optional<std::string> owningLabel(std::string_view printOutput, std::optional<std::int32_t> pid);

/// Every label of the first services block, in order.
std::vector<std::string> serviceLabels(std::string_view printOutput);

/// The entries of the first "services = {" block up to the first "}" after it.
std::vector<ServiceEntry> serviceEntries(std::string_view printOutput);

}  // namespace MonitorKit::LaunchdServiceParser
