#pragma once

#include "ProDomain.hpp"

#include <QObject>

namespace ZelkorPro {

/// The process-wide navigation model of the main window: the selected domain and one
/// remembered sub-tab index per domain. Nothing is persisted; every launch starts on the
/// monitor domain with all sub-tabs at 0. Setters store and notify only when the value
/// changes. GUI thread only. QML sees `shared()` as the singleton ProAppModel
/// (QmlSingletons.hpp).
class ProAppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(ZelkorPro::ProDomainEnum::ProDomain selectedDomain READ selectedDomain WRITE setSelectedDomain
                   NOTIFY selectedDomainChanged)
    Q_PROPERTY(qint64 monitorSubTab READ monitorSubTab WRITE setMonitorSubTab NOTIFY monitorSubTabChanged)
    Q_PROPERTY(qint64 storageSubTab READ storageSubTab WRITE setStorageSubTab NOTIFY storageSubTabChanged)
    Q_PROPERTY(qint64 appsSubTab READ appsSubTab WRITE setAppsSubTab NOTIFY appsSubTabChanged)
    Q_PROPERTY(qint64 tuningSubTab READ tuningSubTab WRITE setTuningSubTab NOTIFY tuningSubTabChanged)
    Q_PROPERTY(qint64 benchmarkSubTab READ benchmarkSubTab WRITE setBenchmarkSubTab NOTIFY benchmarkSubTabChanged)
    Q_PROPERTY(qint64 settingsSubTab READ settingsSubTab WRITE setSettingsSubTab NOTIFY settingsSubTabChanged)
    /// The sub-tab index of whichever domain is selected; what the sub-tab picker binds.
    Q_PROPERTY(qint64 selectedSubTab READ selectedSubTab WRITE setSelectedSubTab NOTIFY selectedSubTabChanged)

public:
    /// The one instance, created on first use and never released.
    static ProAppModel& shared();

    /// A fresh model with the launch values; tests use their own, the app uses `shared()`.
    explicit ProAppModel(QObject* parent = nullptr);

    ProDomain selectedDomain() const { return m_selectedDomain; }
    void setSelectedDomain(ProDomain domain);

    qint64 monitorSubTab() const { return subTab(ProDomain::Monitor); }
    qint64 storageSubTab() const { return subTab(ProDomain::Storage); }
    qint64 appsSubTab() const { return subTab(ProDomain::Apps); }
    qint64 tuningSubTab() const { return subTab(ProDomain::Tuning); }
    qint64 benchmarkSubTab() const { return subTab(ProDomain::Benchmark); }
    qint64 settingsSubTab() const { return subTab(ProDomain::Settings); }
    void setMonitorSubTab(qint64 index) { setSubTab(ProDomain::Monitor, index); }
    void setStorageSubTab(qint64 index) { setSubTab(ProDomain::Storage, index); }
    void setAppsSubTab(qint64 index) { setSubTab(ProDomain::Apps, index); }
    void setTuningSubTab(qint64 index) { setSubTab(ProDomain::Tuning, index); }
    void setBenchmarkSubTab(qint64 index) { setSubTab(ProDomain::Benchmark, index); }
    void setSettingsSubTab(qint64 index) { setSubTab(ProDomain::Settings, index); }

    qint64 selectedSubTab() const { return subTab(m_selectedDomain); }
    void setSelectedSubTab(qint64 index) { setSubTab(m_selectedDomain, index); }

    /// The remembered sub-tab index of `domain`.
    Q_INVOKABLE qint64 subTab(ZelkorPro::ProDomainEnum::ProDomain domain) const;
    /// Stores `index` for `domain`; notifies only when it differs from the stored value.
    /// A value that is not one of the six domains is ignored (reads give 0).
    Q_INVOKABLE void setSubTab(ZelkorPro::ProDomainEnum::ProDomain domain, qint64 index);

signals:
    void selectedDomainChanged();
    void monitorSubTabChanged();
    void storageSubTabChanged();
    void appsSubTabChanged();
    void tuningSubTabChanged();
    void benchmarkSubTabChanged();
    void settingsSubTabChanged();
    void selectedSubTabChanged();

private:
    ProDomain m_selectedDomain = ProDomain::Monitor;
    std::array<qint64, allProDomains.size()> m_subTabs{};
};

}  // namespace ZelkorPro
