/*
 * Provides one process-wide resolver, created on first use and never destroyed.
 */
#include "RarozuVozuzurEdu/ProcessServiceResolver.hpp"

namespace RarozuVozuzurEdu {

ProcessServiceResolver& ProcessServiceResolver::shared() {
    static auto* instance = new ProcessServiceResolver();
    return *instance;
}

}  // namespace RarozuVozuzurEdu
