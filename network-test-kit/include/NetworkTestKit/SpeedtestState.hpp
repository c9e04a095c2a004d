/*
 * Keeps one of six cases in a std::variant, so a state carries only the values that belong to its
 * phase. The factory functions wrap a case, and readers ask for it by type through is() and as(),
 * or take the whole variant from value(). A change of phase is a new object assigned over the old
 * one; Speedtest first compares the two and tells its observer only when they differ.
 */
#pragma once

#include <string>
#include <variant>

#include "NetworkTestKit/SpeedtestResult.hpp"

namespace NetworkTestKit {

/// The phase of a run with its live figures. Equal when the case and its values are
/// equal (doubles numerically, so a NaN equals nothing).
class SpeedtestState {
public:
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    struct MeasuringLatency {
        friend bool operator==(const MeasuringLatency&, const MeasuringLatency&) = default;
    };
    // Speedtest passes progress as a fraction and bps in bits per second: 1,000,000 of 4,000,000
    // bytes give 0.25, and 500,000 bytes in 0.5 s give 8,000,000.
    struct Downloading {
        double progress = 0;
        double bps = 0;
        friend bool operator==(const Downloading&, const Downloading&) = default;
    };
    // The fields match Downloading, but is() and equality go by the case, so the two directions
    // need separate types.
    struct Uploading {
        double progress = 0;
        double bps = 0;
        friend bool operator==(const Uploading&, const Uploading&) = default;
    };
    struct Completed {
        SpeedtestResult result;
        friend bool operator==(const Completed&, const Completed&) = default;
    };
    struct Failed {
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    using Value = std::variant<Idle, MeasuringLatency, Downloading, Uploading, Completed, Failed>;

    SpeedtestState() = default;
    explicit SpeedtestState(Value value) : m_value(std::move(value)) {}

    static SpeedtestState idle() { return SpeedtestState(Idle{}); }
    static SpeedtestState measuringLatency() { return SpeedtestState(MeasuringLatency{}); }
    static SpeedtestState downloading(double progress, double bps) { return SpeedtestState(Downloading{progress, bps}); }
    static SpeedtestState uploading(double progress, double bps) { return SpeedtestState(Uploading{progress, bps}); }
    static SpeedtestState completed(SpeedtestResult result) { return SpeedtestState(Completed{std::move(result)}); }
    static SpeedtestState failed(std::string message) { return SpeedtestState(Failed{std::move(message)}); }

    const Value& value() const { return m_value; }
    template <typename Case>
    bool is() const {
        return std::holds_alternative<Case>(m_value);
    }
    // Null when another case is held. The pointer leads into this object, so it must not be used
    // after the state is reassigned or destroyed.
    template <typename Case>
    const Case* as() const {
        return std::get_if<Case>(&m_value);
    }

    /// True while latency, download or upload is being measured.
    bool isRunning() const { return is<MeasuringLatency>() || is<Downloading>() || is<Uploading>(); }

    friend bool operator==(const SpeedtestState&, const SpeedtestState&) = default;

private:
    Value m_value = Idle{};
};

}  // namespace NetworkTestKit
