/*
 * Provides one shared resolver, built on first use and never destroyed.
 */
#include "MonitorKit/ProcessServiceResolver.hpp"

namespace MonitorKit {

ProcessServiceResolver& ProcessServiceResolver::shared() {
    static auto* instance = new ProcessServiceResolver();
    return *instance;
}

}  // namespace MonitorKit
