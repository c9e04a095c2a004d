#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace MonitorKit {

/// The kind of a network interface.
enum class InterfaceFamily { wifi, cellular, wired, loopback, other };

/// The state of the machine's network path.
class PathStatus {
  public:
    enum class Kind { satisfied, unsatisfied, requiresConnection, unknown };

    /// Online, over an interface of `family`.
    static PathStatus satisfied(InterfaceFamily family) { return PathStatus(Kind::satisfied, family); }
    static PathStatus unsatisfied() { return PathStatus(Kind::unsatisfied, InterfaceFamily::other); }
    static PathStatus requiresConnection() {
        return PathStatus(Kind::requiresConnection, InterfaceFamily::other);
    }
    /// Not read yet: neither online nor offline.
    static PathStatus unknown() { return PathStatus(Kind::unknown, InterfaceFamily::other); }

    Kind kind() const { return m_kind; }
    /// The family of a satisfied path; `other` for the other cases.
    InterfaceFamily family() const { return m_family; }

    bool operator==(const PathStatus&) const = default;

  private:
    PathStatus(Kind kind, InterfaceFamily family) : m_kind(kind), m_family(family) {}

    Kind m_kind;
    InterfaceFamily m_family;
};

/// The cumulative counters of one network interface (64-bit on Linux, so they do
/// not wrap in practice).
struct InterfaceStats {
    std::string name;
    InterfaceFamily family = InterfaceFamily::other;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    std::uint64_t packetsIn = 0;
    std::uint64_t packetsOut = 0;

    /// The identity of an interface is its name.
    const std::string& id() const { return name; }

    bool operator==(const InterfaceStats&) const = default;
};

/// Bytes received and sent, summed over interfaces.
struct InterfaceTotals {
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;

    bool operator==(const InterfaceTotals&) const = default;
};

/// The network section of one monitor tick.
struct NetworkSnapshot {
    /// Interfaces that have carried traffic, in the order the system lists them: the
    /// bottom of each stack of links (NetworkSampler::interfaces), never loopback, so
    /// summing the list counts every packet once.
    std::vector<InterfaceStats> interfaces;
    PathStatus pathStatus = PathStatus::unknown();

    /// "Online" for any satisfied path, "Offline" for an unsatisfied one, "Waiting"
    /// when a connection is required, "—" before the path was read.
    std::string pathStatusLabel() const;

    /// The machine's traffic: the sum over every interface but loopback ones (of the
    /// loopback family, or named "lo…" as the sampler names that family), so the
    /// overview, the tray and the monitor model count the same bytes. Unsigned sums
    /// wrap like the counters themselves.
    InterfaceTotals totals() const;

    bool operator==(const NetworkSnapshot&) const = default;
};

}  // namespace MonitorKit
