#pragma once

#include <memory>
#include <vector>

#include "BenchmarkKit/Workload.hpp"

namespace BenchmarkKit {

/// The default workload list, in running order.
std::vector<std::shared_ptr<const Workload>> makeDefaultWorkloads();

}  // namespace BenchmarkKit
