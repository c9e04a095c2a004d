/*
 * Imitates the defaults command in memory for tests, with a map from domain and key to a type name
 * and a text. A run is first recorded, then answered by a scheduled failure for its verb if one is
 * waiting, and otherwise carried out on the map. Replies copy the exit codes and wording that the
 * backend parses, so the two must change together. One mutex guards the values, the failures and
 * the recorded calls.
 */
#include "DebloatKit/FakeDefaultsTool.hpp"

#include <charconv>
#include <cstdint>

namespace DebloatKit {
namespace {

CommandKit::CommandResult exited(int code, std::string out, std::string err) {
    CommandKit::CommandResult result;
    result.exitCode = code;
    result.stdoutText = std::move(out);
    result.stderrText = std::move(err);
    return result;
}

// The phrase "does not exist" together with exit code 1 is what the backend looks for. With other
// wording, a missing key would be reported as a failed run.
CommandKit::CommandResult missingPair(const std::string& domain, const std::string& key) {
    return exited(1, "", "\nThe domain/default pair of (" + domain + ", " + key + ") does not exist\n");
}

// The number must use up the whole text: "12a" parses as 12 but stops at the "a" and is refused,
// and "twelve" gives a parse error. Text outside the 64-bit range is refused too, as are leading
// blanks or a plus sign, which from_chars does not accept.
bool isWhole(const std::string& text) {
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

bool isReal(const std::string& text) {
    double number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

}  // namespace

// The timedOut flag alone is enough for the backend to rule out a missing key, whatever the exit
// code and the text say.
CommandKit::CommandResult FakeDefaultsTool::timedOutResult() {
    CommandKit::CommandResult result;
    result.timedOut = true;
    result.exitCode = 15;
    result.terminationSignal = 15;
    return result;
}

// Shares exit code 1 with a missing key, so only the message separates the two. A message
// containing "does not exist" would be read as a missing key.
CommandKit::CommandResult FakeDefaultsTool::refusedResult(const std::string& message) {
    return exited(1, "", message + "\n");
}

CommandKit::CommandResult FakeDefaultsTool::run(const std::vector<std::string>& arguments) {
    std::lock_guard lock(m_mutex);
    // Recorded before any failure is looked up, so a call that is made to fail still shows up in
    // invocations().
    m_invocations.push_back(arguments);
    if (!arguments.empty()) {
        auto scheduled = m_failures.find(arguments.front());
        // A verb keeps its map entry after its last failure is used up, so the list may be empty
        // and has to be checked before front().
        if (scheduled != m_failures.end() && !scheduled->second.empty()) {
            auto result = scheduled->second.front();
            // Failures are used once each, in the order they were scheduled. The early return
            // skips act(), so a failed write or delete leaves the stored values as they were.
            scheduled->second.erase(scheduled->second.begin());
            return result;
        }
    }
    return act(arguments);
}

// Takes no lock itself and relies on run() holding the mutex while it reads and changes the map.
CommandKit::CommandResult FakeDefaultsTool::act(const std::vector<std::string>& arguments) {
    const auto usage = exited(255, "", "Command line interface to a user's defaults.\n");
    // The three references below index the vector directly, so shorter calls have to leave here.
    if (arguments.size() < 3) return usage;
    const std::string& verb = arguments[0];
    const std::string& domain = arguments[1];
    const std::string& key = arguments[2];
    const auto found = m_values.find({domain, key});

    if (verb == "read" && arguments.size() == 3) {
        if (found == m_values.end()) return missingPair(domain, key);
        return exited(0, found->second.text + "\n", "");
    }
    if (verb == "read-type" && arguments.size() == 3) {
        if (found == m_values.end()) return missingPair(domain, key);
        return exited(0, "Type is " + found->second.type + "\n", "");
    }
    if (verb == "delete" && arguments.size() == 3) {
        if (found == m_values.end()) {
            bool domainExists = false;
            // A domain exists here only while at least one key is stored under it. With only (d,
            // a) stored, deleting (d, k) reports a missing pair, while deleting (e, k) reports a
            // missing domain.
            for (const auto& [pair, stored] : m_values) domainExists = domainExists || pair.first == domain;
            if (!domainExists) {
                return exited(1, "", "Domain (" + domain + ") not found.\nDefaults have not been changed.\n");
            }
            return missingPair(domain, key);
        }
        m_values.erase(found);
        return exited(0, "", "");
    }
    if (verb == "write" && arguments.size() == 4) {
        // A write without a type option replaces the former type as well as the text: an integer 5
        // overwritten with "1" becomes a string "1".
        m_values[{domain, key}] = Stored{"string", arguments[3]};
        return exited(0, "", "");
    }
    if (verb == "write" && arguments.size() == 5) {
        const std::string& option = arguments[3];
        const std::string& text = arguments[4];
        Stored stored;
        if (option == "-bool" || option == "-boolean") {
            if (text == "true" || text == "yes" || text == "YES" || text == "1") {
                // Each accepted spelling is stored as "1" or "0", because a later read prints the
                // stored text and the backend accepts only those two for a boolean.
                stored = {"boolean", "1"};
            } else if (text == "false" || text == "no" || text == "NO" || text == "0") {
                stored = {"boolean", "0"};
            } else {
                return usage;
            }
        } else if (option == "-int" || option == "-integer") {
            if (!isWhole(text)) return usage;
            stored = {"integer", text};
        } else if (option == "-float") {
            if (!isReal(text)) return usage;
            stored = {"float", text};
        } else if (option == "-string") {
            stored = {"string", text};
        } else {
            return usage;
        }
        // Reached only once the option and text have been accepted, so a refused write keeps the
        // previous value.
        m_values[{domain, key}] = stored;
        return exited(0, "", "");
    }
    return usage;
}

// Skips both the checks of a write and the call record, so a test can store an array, or an
// integer whose text is "twelve", without adding an invocation.
void FakeDefaultsTool::set(const std::string& domain, const std::string& key, Stored value) {
    std::lock_guard lock(m_mutex);
    m_values[{domain, key}] = std::move(value);
}

std::optional<FakeDefaultsTool::Stored> FakeDefaultsTool::value(const std::string& domain,
                                                                const std::string& key) const {
    std::lock_guard lock(m_mutex);
    auto found = m_values.find({domain, key});
    if (found == m_values.end()) return std::nullopt;
    return found->second;
}

void FakeDefaultsTool::scheduleFailure(const std::string& verb, CommandKit::CommandResult result, int times) {
    std::lock_guard lock(m_mutex);
    // Each pass queues one more copy, so 2 makes the next two calls of the verb fail, and zero or
    // less queues nothing.
    for (int i = 0; i < times; ++i) m_failures[verb].push_back(result);
}

std::vector<std::vector<std::string>> FakeDefaultsTool::invocations() const {
    std::lock_guard lock(m_mutex);
    return m_invocations;
}

void FakeDefaultsTool::clearInvocations() {
    std::lock_guard lock(m_mutex);
    m_invocations.clear();
}

}  // namespace DebloatKit
