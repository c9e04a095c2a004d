#pragma once

#include <QString>
#include <array>
#include <optional>

namespace ZelkorPro {

/// The five domains of the inspector, in the order of the domain selector.
enum class InspectorDomain { memory, network, cpu, gpu, ane };

inline constexpr std::array<InspectorDomain, 5> allInspectorDomains{
    InspectorDomain::memory, InspectorDomain::network, InspectorDomain::cpu, InspectorDomain::gpu,
    InspectorDomain::ane};

/// "Memory", "Network", "CPU", "GPU", "ANE".
QString rawValue(InspectorDomain domain);
/// The domain of a raw value; absent for any other text.
std::optional<InspectorDomain> inspectorDomainFromRaw(const QString& raw);
/// The label the selector shows, in the interface language.
QString title(InspectorDomain domain);

/// The five orders of the network table, in the order of the sort menu.
enum class NetworkSortOrder { downloadRate, uploadRate, totalTraffic, name, port };

inline constexpr std::array<NetworkSortOrder, 5> allNetworkSortOrders{
    NetworkSortOrder::downloadRate, NetworkSortOrder::uploadRate, NetworkSortOrder::totalTraffic,
    NetworkSortOrder::name, NetworkSortOrder::port};

/// The order's title as the sort menu shows it, in the interface language.
QString title(NetworkSortOrder order);

}  // namespace ZelkorPro
