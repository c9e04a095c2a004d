/*
 * Holds the CPU runner's state as one variant, so a workload name, a result or an error message
 * exists only while its own state is current.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "BenchmarkKit/BenchmarkResult.hpp"

namespace BenchmarkKit {

enum class BenchmarkPhase { singleCore, multiCore };

/// "Single core", "Multi core".
std::string_view benchmarkPhaseText(BenchmarkPhase phase);
std::optional<BenchmarkPhase> benchmarkPhaseFromText(std::string_view text);

/// What the CPU runner is doing.
struct BenchmarkState {
    struct Running {
        std::string workloadName;
        BenchmarkPhase phase = BenchmarkPhase::singleCore;
        double percent = 0;  ///< fraction of the current pass, 0 to 1
        friend bool operator==(const Running&, const Running&) = default;
    };
    struct Completed {
        BenchmarkResult result;
        friend bool operator==(const Completed&, const Completed&) = default;
    };
    struct Failed {
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Idle {
        // An empty type still needs this, since the variant's == requires one from every
        // alternative.
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };

    // Without the explicit Idle, the variant would default to its first alternative, Running, and
    // isRunning() would be true on a new state.
    std::variant<Running, Completed, Failed, Idle, Cancelled> value = Idle{};

    bool isRunning() const { return std::holds_alternative<Running>(value); }
    // Compares the alternative first, then its fields; a Completed result holding NaN differs even
    // from its own copy.
    friend bool operator==(const BenchmarkState&, const BenchmarkState&) = default;
};

}  // namespace BenchmarkKit
