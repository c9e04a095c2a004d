#pragma once

#include <memory>
#include <optional>
#include <string>

#include "DebloatKit/DefaultsTool.hpp"

namespace DebloatKit {

/// A value as stored in the defaults database: its type and its printed form
/// ("1"/"0" for booleans, decimal text for numbers, the text itself for strings).
struct DefaultsValue {
    DefaultsValueType type = DefaultsValueType::string;
    std::string text;
    bool operator==(const DefaultsValue&) const = default;
};

/// The outcome of one backend operation. `missing` is only ever given when the tool
/// said plainly that the key does not exist; every other problem is `failed` (or
/// `unavailable` when the system has no defaults database at all), so a caller never
/// mistakes a time-out for "no previous value".
struct DefaultsReply {
    enum class Status { ok, missing, unsupported, unavailable, failed };
    Status status = Status::failed;
    /// The value read; present only for a successful read.
    std::optional<DefaultsValue> value;
    /// Why the operation failed, for logs and tests; empty on success.
    std::string message;

    bool ok() const { return status == Status::ok; }
};

/// Access to the current user's defaults. Calls block their thread for one or two
/// tool runs; an instance is used from one thread at a time.
class DefaultsBackend {
public:
    virtual ~DefaultsBackend() = default;
    /// The current value with its type; `missing` when the key is not set,
    /// `unsupported` when it holds an array, dictionary, data or date.
    virtual DefaultsReply read(const std::string& domain, const std::string& key) = 0;
    /// Writes `value` as text (no type option).
    virtual DefaultsReply write(const std::string& domain, const std::string& key, const std::string& value) = 0;
    /// Writes `value` back with its own type.
    virtual DefaultsReply writeTyped(const std::string& domain, const std::string& key, const DefaultsValue& value) = 0;
    /// Removes the key; `missing` when it was not set in the first place.
    virtual DefaultsReply deleteKey(const std::string& domain, const std::string& key) = 0;
};

/// The backend over a `defaults`-like tool: "read-type" then "read" to read,
/// "write" (bare or typed) and "delete", each through `tool`.
class SystemDefaultsBackend final : public DefaultsBackend {
public:
    explicit SystemDefaultsBackend(std::shared_ptr<DefaultsTool> tool = systemDefaultsTool());

    DefaultsReply read(const std::string& domain, const std::string& key) override;
    DefaultsReply write(const std::string& domain, const std::string& key, const std::string& value) override;
    DefaultsReply writeTyped(const std::string& domain, const std::string& key, const DefaultsValue& value) override;
    DefaultsReply deleteKey(const std::string& domain, const std::string& key) override;

private:
    DefaultsReply runChange(const std::vector<std::string>& arguments, bool missingIsAnswer);

    std::shared_ptr<DefaultsTool> m_tool;
};

}  // namespace DebloatKit
