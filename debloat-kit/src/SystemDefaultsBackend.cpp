/*
 * Carries out reads, writes and deletes through a defaults tool and turns each result into a reply
 * with a status and a message. A read needs two runs, first for the type and then for the value,
 * since the printed value alone does not tell a string "1" from an integer 1. Writes and deletes
 * share one path that differs only in whether a missing key is an answer of its own. Each
 * operation asks whether the tool is available before it runs anything.
 */
#include <charconv>
#include <cstdint>

#include "DebloatKit/DefaultsBackend.hpp"

namespace DebloatKit {
namespace {

// Exit code 1 is also used for other refusals, so the text has to confirm it. A run that did not
// start, timed out or had its output cut short proves nothing about the key and is never reported
// as missing.
bool saysKeyIsMissing(const CommandKit::CommandResult& result) {
    if (result.launchError || result.timedOut || result.outputTruncated || result.exitCode != 1) return false;
    const std::string output = result.stderrText + "\n" + result.stdoutText;
    return output.find("does not exist") != std::string::npos;
}

// Deleting from a domain that holds nothing is answered with "not found" instead of "does not
// exist". Only runChange() asks this, and only for a delete.
bool saysDomainIsMissing(const CommandKit::CommandResult& result) {
    if (result.launchError || result.timedOut || result.outputTruncated || result.exitCode != 1) return false;
    const std::string output = result.stderrText + "\n" + result.stdoutText;
    return output.find("not found") != std::string::npos;
}

DefaultsReply failure(DefaultsReply::Status status, std::string message) {
    DefaultsReply reply;
    reply.status = status;
    reply.message = std::move(message);
    return reply;
}

DefaultsReply failedRun(const CommandKit::CommandResult& result) {
    return failure(DefaultsReply::Status::failed, result.failureDescription().value_or("the defaults tool failed"));
}

std::string trimmed(const std::string& text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Accepts the four types that can be written back through writeTyped(). "Type is boolean\n" gives
// boolean, while "Type is array\n" or a line without the prefix gives nullopt, which read()
// reports as unsupported.
std::optional<DefaultsValueType> parseReadType(const std::string& output) {
    const std::string text = trimmed(output);
    const std::string prefix = "Type is ";
    // Searching backwards from position 0 can match only at the very start, so this is a plain
    // test for the prefix.
    if (text.rfind(prefix, 0) != 0) return std::nullopt;
    const std::string name = text.substr(prefix.size());
    if (name == "boolean") return DefaultsValueType::boolean;
    if (name == "integer") return DefaultsValueType::integer;
    if (name == "float") return DefaultsValueType::real;
    if (name == "string") return DefaultsValueType::string;
    return std::nullopt;
}

// A string is printed followed by one line feed; everything else of it, leading and
// trailing blanks included, is the value and must come back unchanged on restore.
std::optional<std::string> printedValue(DefaultsValueType type, const std::string& output) {
    if (type == DefaultsValueType::string) {
        // Removes one line feed and no more: a stored "a\n" is printed as "a\n\n" and comes back
        // as "a\n". Trimming here would lose blanks that belong to the value.
        if (!output.empty() && output.back() == '\n') return output.substr(0, output.size() - 1);
        return output;
    }
    const std::string text = trimmed(output);
    const char* first = text.data();
    const char* last = text.data() + text.size();
    switch (type) {
        case DefaultsValueType::boolean:
            if (text == "0" || text == "1") return text;
            return std::nullopt;
        case DefaultsValueType::integer: {
            std::int64_t number = 0;
            auto [end, error] = std::from_chars(first, last, number);
            // All of the text must be a number within range, so "twelve", "12 3" and an empty
            // output are refused instead of being journalled as an old value.
            if (text.empty() || error != std::errc{} || end != last) return std::nullopt;
            return text;
        }
        case DefaultsValueType::real: {
            double number = 0;
            auto [end, error] = std::from_chars(first, last, number);
            if (text.empty() || error != std::errc{} || end != last) return std::nullopt;
            // The parsed number serves only as a check. Returning the printed text avoids a second
            // conversion that could change its digits.
            return text;
        }
        case DefaultsValueType::string: break;
    }
    return std::nullopt;
}

}  // namespace

SystemDefaultsBackend::SystemDefaultsBackend(std::shared_ptr<DefaultsTool> tool) : m_tool(std::move(tool)) {}

DefaultsReply SystemDefaultsBackend::read(const std::string& domain, const std::string& key) {
    if (auto reason = m_tool->unavailableReason()) return failure(DefaultsReply::Status::unavailable, *reason);

    const auto typeResult = m_tool->run(DefaultsArguments::readType(domain, key));
    if (!typeResult.succeeded()) {
        // Missing is told apart from failed because an absent key is a valid earlier state, which
        // is undone by a delete, while a failed read leaves the earlier state unknown.
        if (saysKeyIsMissing(typeResult)) return failure(DefaultsReply::Status::missing, "the key does not exist");
        return failedRun(typeResult);
    }
    const auto type = parseReadType(typeResult.stdoutText);
    if (!type) {
        return failure(DefaultsReply::Status::unsupported,
                       "the stored value cannot be restored faithfully (" + trimmed(typeResult.stdoutText) + ")");
    }

    const auto valueResult = m_tool->run(DefaultsArguments::read(domain, key));
    if (!valueResult.succeeded()) {
        // The two runs are separate processes with the real tool, so the key can disappear after
        // its type was read. The missing check is therefore repeated.
        if (saysKeyIsMissing(valueResult)) return failure(DefaultsReply::Status::missing, "the key does not exist");
        return failedRun(valueResult);
    }
    auto text = printedValue(*type, valueResult.stdoutText);
    if (!text) {
        return failure(DefaultsReply::Status::unsupported,
                       "the printed value does not match its type \"" + typeName(*type) + "\"");
    }
    DefaultsReply reply;
    reply.status = DefaultsReply::Status::ok;
    reply.value = DefaultsValue{*type, std::move(*text)};
    return reply;
}

// With missingIsAnswer set, a key or domain that is not there gives the status missing instead of
// failed. Writes pass false, so the same words in a refused write still count as a failure.
DefaultsReply SystemDefaultsBackend::runChange(const std::vector<std::string>& arguments, bool missingIsAnswer) {
    if (auto reason = m_tool->unavailableReason()) return failure(DefaultsReply::Status::unavailable, *reason);
    const auto result = m_tool->run(arguments);
    if (result.succeeded()) {
        DefaultsReply reply;
        reply.status = DefaultsReply::Status::ok;
        return reply;
    }
    if (missingIsAnswer && (saysKeyIsMissing(result) || saysDomainIsMissing(result))) {
        return failure(DefaultsReply::Status::missing, "the key does not exist");
    }
    return failedRun(result);
}

DefaultsReply SystemDefaultsBackend::write(const std::string& domain, const std::string& key,
                                           const std::string& value) {
    return runChange(DefaultsArguments::write(domain, key, value), false);
}

DefaultsReply SystemDefaultsBackend::writeTyped(const std::string& domain, const std::string& key,
                                                const DefaultsValue& value) {
    return runChange(DefaultsArguments::writeTyped(domain, key, value.type, value.text), false);
}

DefaultsReply SystemDefaultsBackend::deleteKey(const std::string& domain, const std::string& key) {
    // Deleting an absent key gives missing rather than ok, which leaves it to the caller to decide
    // whether that is good enough.
    return runChange(DefaultsArguments::remove(domain, key), true);
}

}  // namespace DebloatKit
