/*
 * Remembers the selected domain and a sub-tab index for each, and signals changes. Domain values
 * double as array positions, so each entry point checks the range before indexing.
 */
#include "ProAppModel.hpp"

namespace ZelkorPro {

ProAppModel& ProAppModel::shared() {
    static ProAppModel* instance = new ProAppModel;
    return *instance;
}

ProAppModel::ProAppModel(QObject* parent) : QObject(parent) {}

void ProAppModel::setSelectedDomain(ProDomain domain) {
    // QML hands enum values over as plain integers; anything outside the six is ignored.
    if (!proDomainAt(static_cast<qint64>(domain)) || domain == m_selectedDomain) return;
    // Read before the switch, since afterwards it would come from the new domain.
    const qint64 previousSubTab = selectedSubTab();
    m_selectedDomain = domain;
    emit selectedDomainChanged();
    // Moving from a domain at sub-tab 2 to one at 0 signals this; moving between two at 2 does
    // not.
    if (selectedSubTab() != previousSubTab) emit selectedSubTabChanged();
}

qint64 ProAppModel::subTab(ProDomain domain) const {
    if (!proDomainAt(static_cast<qint64>(domain))) return 0;
    return m_subTabs[static_cast<std::size_t>(domain)];
}

void ProAppModel::setSubTab(ProDomain domain, qint64 index) {
    if (!proDomainAt(static_cast<qint64>(domain))) return;
    qint64& stored = m_subTabs[static_cast<std::size_t>(domain)];
    if (stored == index) return;
    stored = index;
    switch (domain) {
    case ProDomain::Monitor: emit monitorSubTabChanged(); break;
    case ProDomain::Storage: emit storageSubTabChanged(); break;
    case ProDomain::Apps: emit appsSubTabChanged(); break;
    case ProDomain::Tuning: emit tuningSubTabChanged(); break;
    case ProDomain::Benchmark: emit benchmarkSubTabChanged(); break;
    case ProDomain::Settings: emit settingsSubTabChanged(); break;
    }
    // Changing a domain in the background leaves the visible picker alone.
    if (domain == m_selectedDomain) emit selectedSubTabChanged();
}

}  // namespace ZelkorPro
