#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DebloatKit/DefaultsTool.hpp"

namespace DebloatKit {

/// An in-memory stand-in for the `defaults` tool, for tests and previews. It answers
/// the verbs the engine uses the way the real tool does: typed reads and "read-type",
/// bare and typed writes, deletes, and a missing key exiting 1 with "does not exist".
/// Failures can be scheduled per verb. Thread-safe.
class FakeDefaultsTool final : public DefaultsTool {
public:
    /// A stored value: `type` as "read-type" names it ("boolean", "integer", "float",
    /// "string", "array", "dictionary"), `text` as "read" prints it without the final
    /// line feed.
    struct Stored {
        std::string type;
        std::string text;
        bool operator==(const Stored&) const = default;
    };

    std::optional<std::string> unavailableReason() const override { return std::nullopt; }
    CommandKit::CommandResult run(const std::vector<std::string>& arguments) override;

    void set(const std::string& domain, const std::string& key, Stored value);
    std::optional<Stored> value(const std::string& domain, const std::string& key) const;

    /// The next `times` runs whose first argument is `verb` ("read", "read-type",
    /// "write", "delete") end with `result` instead of acting.
    void scheduleFailure(const std::string& verb, CommandKit::CommandResult result, int times = 1);
    /// A result that looks like a run killed at its time-out.
    static CommandKit::CommandResult timedOutResult();
    /// A result that looks like the tool refusing with exit status 1.
    static CommandKit::CommandResult refusedResult(const std::string& message);

    /// Every argument vector run so far, oldest first.
    std::vector<std::vector<std::string>> invocations() const;
    void clearInvocations();

private:
    CommandKit::CommandResult act(const std::vector<std::string>& arguments);

    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, Stored> m_values;
    std::map<std::string, std::vector<CommandKit::CommandResult>> m_failures;
    std::vector<std::vector<std::string>> m_invocations;
};

}  // namespace DebloatKit
