/*
 * Derives two display values from a snapshot: a short word for the path status, and byte totals
 * summed over its interfaces without loopback.
 */
#include "MonitorKit/NetworkSnapshot.hpp"

#include "MonitorKit/NetworkSampler.hpp"

namespace MonitorKit {

std::string NetworkSnapshot::pathStatusLabel() const {
    switch (pathStatus.kind()) {
        case PathStatus::Kind::satisfied:
            return "Online";
        case PathStatus::Kind::unsatisfied:
            return "Offline";
        case PathStatus::Kind::requiresConnection:
            return "Waiting";
        case PathStatus::Kind::unknown:
            return "—";
    }
    return "Offline";
}

InterfaceTotals NetworkSnapshot::totals() const {
    InterfaceTotals sum;
    for (const auto& interface : interfaces) {
        // Either sign of loopback is enough, the stored family or the name, so traffic the machine
        // sends to itself stays out of the sums.
        if (interface.family == InterfaceFamily::loopback ||
            NetworkSampler::familyForName(interface.name) == InterfaceFamily::loopback)
            continue;
        sum.bytesIn += interface.bytesIn;
        sum.bytesOut += interface.bytesOut;
    }
    return sum;
}

}  // namespace MonitorKit
