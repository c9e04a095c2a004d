#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "BaseKit/Sentence.hpp"
#include "MonitorKit/ReadingUnavailableReason.hpp"

namespace MonitorKit {

/// A monitor value, or the short lower-case English sentence that says why it is
/// missing (its parts, such as a model name, kept apart for the interface). Plain value: safe to hand between
/// threads whenever `T` is.
template <typename T>
class Reading {
  public:
    using Value = T;

    /// A reading that holds `value`.
    Reading(T value) : m_value(std::move(value)) {}  // NOLINT: implicit on purpose, like the value case

    /// The value when `value` holds one, else unavailable with `reason`.
    Reading(std::optional<T> value, BaseKit::Sentence reason) {
        if (value)
            m_value = std::move(*value);
        else
            m_reason = std::move(reason);
    }
    Reading(std::optional<T> value, const ReadingUnavailableReason& reason)
        : Reading(std::move(value), reason.text()) {}

    static Reading unavailable(const ReadingUnavailableReason& reason) {
        return Reading(std::nullopt, reason.text());
    }
    static Reading unavailable(BaseKit::Sentence reason) { return Reading(std::nullopt, std::move(reason)); }

    /// The payload; absent for an unavailable reading.
    const std::optional<T>& value() const { return m_value; }
    /// The reason; absent for a value.
    std::optional<BaseKit::Sentence> reason() const {
        if (m_value) return std::nullopt;
        return m_reason;
    }
    bool isAvailable() const { return m_value.has_value(); }

    /// The transformed value, or the same reason; `transform` runs only for a value.
    template <typename F>
    auto map(F&& transform) const -> Reading<std::decay_t<std::invoke_result_t<F, const T&>>> {
        using U = std::decay_t<std::invoke_result_t<F, const T&>>;
        if (m_value) return Reading<U>(std::forward<F>(transform)(*m_value));
        return Reading<U>::unavailable(m_reason);
    }

    /// Both values combined; otherwise this reading's reason when it is
    /// unavailable (the other is not looked at), else the other's reason.
    template <typename U, typename F>
    auto zip(const Reading<U>& other, F&& combine) const
        -> Reading<std::decay_t<std::invoke_result_t<F, const T&, const U&>>> {
        using V = std::decay_t<std::invoke_result_t<F, const T&, const U&>>;
        if (!m_value) return Reading<V>::unavailable(m_reason);
        if (!other.value()) return Reading<V>::unavailable(*other.reason());
        return Reading<V>(std::forward<F>(combine)(*m_value, *other.value()));
    }

    /// Equal when both hold equal values, or both are unavailable with equal texts.
    bool operator==(const Reading& other) const {
        if (m_value.has_value() != other.m_value.has_value()) return false;
        if (m_value) return *m_value == *other.m_value;
        return m_reason == other.m_reason;
    }

  private:
    std::optional<T> m_value;
    BaseKit::Sentence m_reason;
};

/// Coded form: {"value": <value>} or {"reason": "<text>"}, without a case tag; the
/// reason as its English text, parts filled in.
template <typename T>
void to_json(nlohmann::json& json, const Reading<T>& reading) {
    json = nlohmann::json::object();
    if (reading.value())
        json["value"] = *reading.value();
    else
        json["reason"] = reading.reason()->english();
}

/// The result of decoding a reading: the reading, or the error that stopped it.
template <typename T>
struct ReadingDecodeResult {
    std::optional<Reading<T>> reading;
    std::string error;
};

/// Decodes the coded form. A present, non-null "value" must decode as `T` (a wrong
/// type is an error, never a fall-back to "reason"); otherwise "reason" must be a
/// string. Other keys are ignored. Never throws.
template <typename T>
ReadingDecodeResult<T> decodeReading(const nlohmann::json& json) {
    if (!json.is_object()) return {std::nullopt, "type mismatch: expected an object"};
    auto value = json.find("value");
    if (value != json.end() && !value->is_null()) {
        try {
            return {Reading<T>(value->template get<T>()), {}};
        } catch (const nlohmann::json::exception& error) {
            return {std::nullopt, std::string("type mismatch for \"value\": ") + error.what()};
        }
    }
    auto reason = json.find("reason");
    if (reason == json.end()) return {std::nullopt, "key not found: \"reason\""};
    if (!reason->is_string()) return {std::nullopt, "type mismatch for \"reason\": expected a string"};
    return {Reading<T>::unavailable(reason->template get<std::string>()), {}};
}

}  // namespace MonitorKit
