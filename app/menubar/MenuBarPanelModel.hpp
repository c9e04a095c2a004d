#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "GuiGate.hpp"
#include "MenuBarController.hpp"
#include "RankedGroups.hpp"
#include "SerialTaskQueue.hpp"
#include "MonitorKit/ProcessActions.hpp"
#include "MonitorKit/ProcessGroup.hpp"

namespace ZelkorPro {

/// What the tray panel shows, computed from the controller's latest snapshots and
/// traffic list: the header's temperature, the four sections' figures, the top
/// process groups by CPU and memory, the top traffic and the neural-engine clients,
/// plus the panel's own state (expanded section, status banner) and its process
/// actions. Ending a process always asks first, naming it, and is sent through the
/// process action service pinned to the process the row showed (its pid and the
/// start time of the sample the row came from; a row without one sends nothing).
/// The banner then tells the true outcome in the inspector's words, and a process
/// still running after the grace wait is offered a force quit, pinned the same way.
/// This application's own process is never a target. GUI thread only.
class MenuBarPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ZelkorPro::MenuBarController* controller READ controller WRITE setController NOTIFY controllerChanged)
    /// "cpu", "memory", "network", "ane", or "" when every section is collapsed.
    Q_PROPERTY(QString selectedDomain READ selectedDomain WRITE setSelectedDomain NOTIFY selectedDomainChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(int logicalCores READ logicalCores CONSTANT)

    Q_PROPERTY(QString hottestText READ hottestText NOTIFY figuresChanged)
    Q_PROPERTY(double cpuFraction READ cpuFraction NOTIFY figuresChanged)
    Q_PROPERTY(QString cpuPercent READ cpuPercent NOTIFY figuresChanged)
    Q_PROPERTY(double memoryFraction READ memoryFraction NOTIFY figuresChanged)
    Q_PROPERTY(QString memoryPercent READ memoryPercent NOTIFY figuresChanged)
    /// Empty without a memory reading.
    Q_PROPERTY(QString memoryUsed READ memoryUsed NOTIFY figuresChanged)
    Q_PROPERTY(QString downloadText READ downloadText NOTIFY figuresChanged)
    Q_PROPERTY(QString uploadText READ uploadText NOTIFY figuresChanged)
    /// Whether the machine has a neural engine at all: without one the panel leaves its
    /// section out instead of showing a device at 0 %.
    Q_PROPERTY(bool anePresent READ anePresent NOTIFY figuresChanged)
    Q_PROPERTY(double aneFraction READ aneFraction NOTIFY figuresChanged)
    Q_PROPERTY(QString anePercent READ anePercent NOTIFY figuresChanged)
    /// "0.46 W"; empty when the power is 0.
    Q_PROPERTY(QString anePower READ anePower NOTIFY figuresChanged)
    /// "0.35 W / 8.0 W 额定峰值".
    Q_PROPERTY(QString anePowerLine READ anePowerLine NOTIFY figuresChanged)

    /// Rows: id, name, bundlePath, applicationId, path, valueText, processCount.
    Q_PROPERTY(QVariantList cpuGroups READ cpuGroups NOTIFY listsChanged)
    Q_PROPERTY(QVariantList memoryGroups READ memoryGroups NOTIFY listsChanged)
    /// Rows: pid, startTicks, name, bundlePath, showDown, showUp, downText, upText, totalText.
    Q_PROPERTY(QVariantList networkRows READ networkRows NOTIFY listsChanged)
    /// Rows: label, name, pid (0 when the label names none), startTicks (0 when the
    /// sample has no such process).
    Q_PROPERTY(QVariantList aneClients READ aneClients NOTIFY listsChanged)

    /// The pending confirmation: its question, and whether it can be confirmed yet.
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY confirmationChanged)
    Q_PROPERTY(bool confirmReady READ confirmReady NOTIFY confirmationChanged)
    /// Whether the pending confirmation is the force quit of a process that outlived
    /// the request to end.
    Q_PROPERTY(bool confirmForce READ confirmForce NOTIFY confirmationChanged)

public:
    /// Ends one process (SIGKILL when `force`) if it is still the process and the
    /// program the row showed; the true outcome comes back on the GUI thread.
    using Terminator = std::function<void(const MonitorKit::ShownProcess& shown, bool force,
                                          std::function<void(MonitorKit::Termination)> done)>;

    explicit MenuBarPanelModel(QObject* parent = nullptr);
    /// Tests give their own process actions and our own pid.
    MenuBarPanelModel(Terminator terminator, int ownPid, QObject* parent = nullptr);
    ~MenuBarPanelModel() override;

    MenuBarController* controller() const { return m_controller; }
    void setController(MenuBarController* controller);
    QString selectedDomain() const { return m_selectedDomain; }
    void setSelectedDomain(const QString& domain);
    /// Collapses `domain` when it is the expanded one, expands it otherwise.
    Q_INVOKABLE void toggle(const QString& domain);
    QString statusMessage() const { return m_statusMessage; }
    /// Shows `text` in the banner; it clears itself 2.2 s later unless replaced.
    Q_INVOKABLE void postStatus(const QString& text);
    int logicalCores() const { return m_logicalCores; }

    QString hottestText() const { return m_hottest; }
    double cpuFraction() const { return m_cpuFraction; }
    QString cpuPercent() const;
    double memoryFraction() const { return m_memoryFraction; }
    QString memoryPercent() const;
    QString memoryUsed() const { return m_memoryUsed; }
    QString downloadText() const;
    QString uploadText() const;
    bool anePresent() const { return m_anePresent; }
    double aneFraction() const { return m_aneFraction; }
    QString anePercent() const;
    QString anePower() const;
    QString anePowerLine() const;
    double downloadRate() const { return m_download; }
    double uploadRate() const { return m_upload; }
    QVariantList cpuGroups() const { return m_cpuGroups; }
    QVariantList memoryGroups() const { return m_memoryGroups; }
    QVariantList networkRows() const { return m_networkRows; }
    QVariantList aneClients() const { return m_aneClients; }

    /// Asks to end the group with this id of the CPU or memory list, named `displayName`.
    Q_INVOKABLE void requestGroupTermination(const QString& id, const QString& displayName);
    /// Asks to end one process (a traffic row or a neural-engine client) seen with
    /// the start time `startTicks` (0: unknown, so nothing is sent), checked against
    /// the name and the running file that row showed.
    Q_INVOKABLE void requestProcessTermination(int pid, qint64 startTicks, const QString& name, bool refreshesTraffic);
    Q_INVOKABLE void confirmTermination();
    Q_INVOKABLE void cancelTermination();
    QString confirmText() const { return m_pending ? m_pending->question : QString(); }
    bool confirmReady() const { return m_pending.has_value(); }
    bool confirmForce() const { return m_pending && m_pending->force; }

    Q_INVOKABLE static void copyPid(int pid);

    /// Recomputes everything from the controller (called on its changes while the panel
    /// is shown, and when it opens).
    void refresh();

signals:
    void controllerChanged();
    void selectedDomainChanged();
    void statusMessageChanged();
    void figuresChanged();
    void listsChanged();
    void confirmationChanged();

private:
    struct Pending {
        QString question;
        QString name;
        /// Each process as the row showed it: pid, sampled start time and program.
        std::vector<MonitorKit::ShownProcess> targets;
        /// One process row (its outcome is told with its pid) rather than a group.
        bool single = false;
        bool force = false;
        bool refreshesTraffic = false;
    };
    void ask(Pending pending);
    void report(const Pending& pending, const MonitorKit::GroupTermination& result);
    QVariantList groupRows(const std::vector<MonitorKit::ProcessGroup>& groups, bool byMemory) const;

    /// One sensor snapshot as the panel draws it: its top groups by CPU and by memory and
    /// its processes by pid, made on a worker for a snapshot of the whole machine, so that a
    /// refresh costs the GUI thread the rows it shows, not every group and member.
    struct Drawn {
        std::shared_ptr<const MonitorKit::SensorSnapshot> snapshot;
        std::vector<MonitorKit::ProcessGroup> byCpu;
        std::vector<MonitorKit::ProcessGroup> byMemory;
        std::shared_ptr<const RankedGroups::Sampled> sampled;
        std::uint64_t request = 0;
    };
    static std::shared_ptr<const Drawn> drawnOf(std::shared_ptr<const MonitorKit::SensorSnapshot> snapshot,
                                                std::uint64_t request);
    /// Makes `sensor`'s Drawn: at once for a small snapshot, else on the worker, whose
    /// answer refreshes the panel; until then the rows of the last one drawn stand.
    void index(const std::shared_ptr<const MonitorKit::SensorSnapshot>& sensor);
    void take(std::shared_ptr<const Drawn> drawn);

    QPointer<MenuBarController> m_controller;
    std::vector<QMetaObject::Connection> m_connections;
    Terminator m_terminator;
    int m_ownPid;
    int m_logicalCores;
    QString m_selectedDomain = QStringLiteral("cpu");
    QString m_statusMessage;
    QString m_hottest;
    double m_cpuFraction = 0;
    double m_memoryFraction = 0;
    QString m_memoryUsed;
    double m_download = 0;
    double m_upload = 0;
    bool m_anePresent = false;
    double m_aneFraction = 0;
    double m_anePowerWatts = 0;
    bool m_anePowerKnown = false;
    std::vector<MonitorKit::ProcessGroup> m_shownGroups;
    QVariantList m_cpuGroups;
    QVariantList m_memoryGroups;
    QVariantList m_networkRows;
    QVariantList m_aneClients;
    std::optional<Pending> m_pending;
    /// The single-process rows drawn now (traffic and neural-engine clients), as they
    /// showed their processes: a request from QML names a row by pid and start time.
    std::vector<MonitorKit::ShownProcess> m_shownProcesses;
    std::shared_ptr<const Drawn> m_drawn;
    /// The snapshot last handed to the worker, and the number of the last request.
    std::shared_ptr<const MonitorKit::SensorSnapshot> m_indexing;
    std::uint64_t m_requests = 0;
    std::shared_ptr<SerialTaskQueue> m_queue;
    std::shared_ptr<GuiGate> m_gate = GuiGate::make(this);
};

}  // namespace ZelkorPro
