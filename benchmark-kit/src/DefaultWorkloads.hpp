#pragma once

#include <memory>
#include <vector>

#include "BenchmarkKit/Workload.hpp"

namespace BenchmarkKit {

/// The default workload list, in running order, each doing `scale` of its work.
std::vector<std::shared_ptr<const Workload>> makeDefaultWorkloads(WorkloadScale scale = {});

}  // namespace BenchmarkKit
