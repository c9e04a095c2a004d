#pragma once

#include "MonitorKit/SMCClient.hpp"
#include "MonitorKit/SensorSnapshot.hpp"

namespace MonitorKit {

/// One pass over the controller: fans, plausible temperatures, power and the
/// controller-backed status. Stateless; passes share only the client and its
/// caches. Runs on the calling thread and may wait for the client's lock.
namespace SensorSampler {

/// True when the shared controller client opened (creating it on first use).
bool isAvailable();

/// One pass over the shared client.
SensorSnapshot sample();

/// One pass over `client`; nullptr stands for a controller that did not open, in
/// which case every status field is `sandboxed` (when `sandboxed`) or
/// `smcUnavailable`. Fans: "FNum" (at most 8), "F<i>Ac" in 0 to below 20000 rpm,
/// "F<i>Mn"/"F<i>Mx" as read. Temperatures: the client's temperature keys whose
/// reading is reportable. Power: "PCPC" and "PGPR" in 0 to below 1000 W, "PSTR" in
/// 0 to below 2000 W. GPU, accelerator, clusters and processes are left empty.
SensorSnapshot sample(SMCClient* client, bool sandboxed);

}  // namespace SensorSampler

}  // namespace MonitorKit
