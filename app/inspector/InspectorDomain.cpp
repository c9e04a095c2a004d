/*
 * Gives inspector domains and network sort orders their texts: fixed identifiers that can be
 * turned back into a domain, and labels translated for display. Only the identifiers are read
 * back, so a label can change with the language without affecting the lookup.
 */
#include "InspectorDomain.hpp"

#include <QCoreApplication>

namespace ZelkorPro {

QString rawValue(InspectorDomain domain) {
    switch (domain) {
        case InspectorDomain::memory: return QStringLiteral("Memory");
        case InspectorDomain::network: return QStringLiteral("Network");
        case InspectorDomain::cpu: return QStringLiteral("CPU");
        case InspectorDomain::gpu: return QStringLiteral("GPU");
        case InspectorDomain::ane: return QStringLiteral("ANE");
    }
    // Reached only by a value outside the enumerators, such as one from a cast; it reads as
    // Memory.
    return QStringLiteral("Memory");
}

// Inverts rawValue by trying each domain in allInspectorDomains, so a domain missing from that
// array is never found. The match is exact and case-sensitive: "CPU" gives cpu, "cpu" gives
// nullopt.
std::optional<InspectorDomain> inspectorDomainFromRaw(const QString& raw) {
    for (auto domain : allInspectorDomains)
        if (rawValue(domain) == raw) return domain;
    return std::nullopt;
}

QString title(InspectorDomain domain) {
    switch (domain) {
        case InspectorDomain::memory: return QCoreApplication::translate("SystemInspector", "内存");
        case InspectorDomain::network: return QCoreApplication::translate("SystemInspector", "网络");
        case InspectorDomain::cpu: return QCoreApplication::translate("SystemInspector", "处理器");
        case InspectorDomain::gpu: return QCoreApplication::translate("SystemInspector", "图形");
        case InspectorDomain::ane: return QCoreApplication::translate("SystemInspector", "神经引擎");
    }
    return {};
}

QString title(NetworkSortOrder order) {
    switch (order) {
        case NetworkSortOrder::downloadRate: return QCoreApplication::translate("SystemInspector", "下行速率");
        case NetworkSortOrder::uploadRate: return QCoreApplication::translate("SystemInspector", "上行速率");
        case NetworkSortOrder::totalTraffic: return QCoreApplication::translate("SystemInspector", "累计流量");
        case NetworkSortOrder::name: return QCoreApplication::translate("SystemInspector", "应用名称");
        case NetworkSortOrder::port: return QCoreApplication::translate("SystemInspector", "绑定端口");
    }
    // An order outside the enumerators gets an empty title.
    return {};
}

}  // namespace ZelkorPro
