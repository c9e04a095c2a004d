#include "MonitorKit/NetworkSnapshot.hpp"

namespace MonitorKit {

std::string NetworkSnapshot::pathStatusLabel() const {
    switch (pathStatus.kind()) {
        case PathStatus::Kind::satisfied:
            return "Online";
        case PathStatus::Kind::unsatisfied:
            return "Offline";
        case PathStatus::Kind::requiresConnection:
            return "Waiting";
    }
    return "Offline";
}

}  // namespace MonitorKit
