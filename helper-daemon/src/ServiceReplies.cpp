/*
 * Builds the replies that commands end in: a message led by the command's audit label, with JSON
 * entries carrying the same outcome as data. The two refusal builders go through failure and put
 * the error's name in both places. A longer operation such as restoreAll gathers its words and
 * entries first, then hands them to failure or success once at the end.
 */
#include "ServiceReplies.hpp"

namespace HelperDaemon::Replies {

using namespace PrivilegedHelperKit;

HelperService::CommandReply failure(const PrivilegedCommand& command, const std::string& error,
                                    nlohmann::json failed) {
    HelperService::CommandReply reply{false, command.auditLabel() + ": " + error};
    reply.failed = std::move(failed);
    return reply;
}

// A refused fan or battery command names its reason as data too, so that the interface
// says it in its own language instead of showing the case name.
HelperService::CommandReply fanRefused(const PrivilegedCommand& requested, std::int64_t index,
                                       SMCError error) {
    // The command must be a fan command, because asSetFan() is dereferenced unchecked and gives
    // null for other kinds. The outermost braces make an array holding one object, the shape that
    // failed has elsewhere.
    return failure(requested, std::string(name(error)),
                   {{{"code", "fanRefused"},
                     {"fan", index},
                     {"mode", std::string(rawValue(requested.asSetFan()->mode))},
                     {"error", name(error)}}});
}

HelperService::CommandReply careRefused(const PrivilegedCommand& command, SMCError error) {
    // Needs a battery care command, since its level is read through asSetBatteryCare() without a
    // check.
    return failure(command, std::string(name(error)),
                   {{{"code", "batteryCareRefused"},
                     {"level", rawValue(command.asSetBatteryCare()->level)},
                     {"error", name(error)}}});
}

nlohmann::json fanHardware(const char* code, const Platform::SmcFanIdentity& fan) {
    // Stays an object, not an array, because callers may add fields: keepAbsentFansNotReached sets
    // "fan" on the result.
    return {{"code", code}, {"driver", fan.driver}, {"device", fan.device}, {"channel", fan.channel}};
}

nlohmann::json journalNotSaved(const BaseKit::Sentence& why) {
    return {{"code", "journalNotSaved"}, {"sentence", {{"source", why.source}, {"args", why.args}}}};
}

std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    // The separator is skipped while text is still empty, so two items "a" and "b" with ", " give
    // "a, b", and no items give an empty string.
    for (const auto& item : items) text += (text.empty() ? "" : separator) + item;
    return text;
}

// A success that had to do something other than what was asked says so in the reply.
HelperService::CommandReply success(const PrivilegedCommand& command, const HelperService::ReplyNotes& notes) {
    // Lost and takenOver are passed on whether or not there are words; notes.failed is not, so a
    // caller with failures must use failure instead.
    if (notes.words.empty()) return {true, command.auditLabel(), notes.lost, notes.takenOver};
    return {true, command.auditLabel() + " (" + joined(notes.words, "; ") + ")", notes.lost, notes.takenOver};
}

SMCError errorOf(Platform::SmcStatus status) {
    switch (status) {
    case Platform::SmcStatus::writeFailed: return SMCError::writeRefused;
    case Platform::SmcStatus::noAutomaticMode: return SMCError::noAutomaticMode;
    case Platform::SmcStatus::notTaken: return SMCError::didNotTake;
    case Platform::SmcStatus::noTachometer: return SMCError::noTachometer;
    case Platform::SmcStatus::temperatureRose: return SMCError::temperatureRose;
    case Platform::SmcStatus::startThresholdStuck: return SMCError::startThresholdRefused;
    case Platform::SmcStatus::temperatureLost: return SMCError::temperatureLost;
    case Platform::SmcStatus::deviceChanged: return SMCError::controlUnreachable;
    case Platform::SmcStatus::keyNotFound:
    case Platform::SmcStatus::notOpen: return SMCError::notFound;
    // Also catches ok, so call this only with a status already known to be a failure.
    default: return SMCError::readFailed;
    }
}

}  // namespace HelperDaemon::Replies
