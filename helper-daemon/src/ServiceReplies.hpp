#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "HelperDaemon/HelperService.hpp"

namespace HelperDaemon::Replies {

/// A failed command: its label, `error`, and what failed as data for the interface.
HelperService::CommandReply failure(const PrivilegedHelperKit::PrivilegedCommand& command,
                                    const std::string& error,
                                    nlohmann::json failed = nlohmann::json::array());

/// A fan command the controller refused, with the reason as data.
HelperService::CommandReply fanRefused(const PrivilegedHelperKit::PrivilegedCommand& requested,
                                       std::int64_t index, SMCError error);

/// A battery care command the controller refused, with the reason as data.
HelperService::CommandReply careRefused(const PrivilegedHelperKit::PrivilegedCommand& command,
                                        SMCError error);

/// An entry `code` that names the fan by its hardware.
nlohmann::json fanHardware(const char* code, const Platform::SmcFanIdentity& fan);

/// The entry saying the restore journal could not be saved, and why.
nlohmann::json journalNotSaved(const BaseKit::Sentence& why);

std::string joined(const std::vector<std::string>& items, const char* separator);

/// A command that succeeded, with what `notes` say it had to do instead.
HelperService::CommandReply success(const PrivilegedHelperKit::PrivilegedCommand& command,
                                    const HelperService::ReplyNotes& notes);

/// The command error a controller status stands for.
SMCError errorOf(Platform::SmcStatus status);

}  // namespace HelperDaemon::Replies
