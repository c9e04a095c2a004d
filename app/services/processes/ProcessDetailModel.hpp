#pragma once

#include <QtQml/qqml.h>

#include <QObject>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include "GuiGate.hpp"
#include "Platform/SystemRoots.hpp"
#include "MonitorKit/ProcessChain.hpp"
#include "MonitorKit/ProcessFacts.hpp"

namespace ZelkorPro {

/// The facts of one process that are too costly for every monitor tick: its
/// launch chain up to the service or login that started it (each node with its
/// unit), its direct children and its thread count. A process is named by its pid
/// and the start time of the sample that showed it: when the pid now belongs to
/// another process (or the start time is unknown, 0) nothing is traced and the
/// load yields no chain, never the newcomer's. Loads run on the worker pool; the
/// latest request wins: a load for another process is never dropped, and the
/// result of an older load that finishes later is thrown away. GUI thread.
class ProcessDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    /// Rows of the chain, topmost ancestor first: maps of pid, name, parentExited.
    Q_PROPERTY(QVariantList chain READ chainRows NOTIFY changed)
    Q_PROPERTY(bool hasChain READ hasChain NOTIFY changed)
    Q_PROPERTY(QString owningService READ owningService NOTIFY changed)
    Q_PROPERTY(bool hasExitedParent READ hasExitedParent NOTIFY changed)
    /// Maps of pid and name, ascending pid.
    Q_PROPERTY(QVariantList children READ childRows NOTIFY changed)
    /// -1 while unknown (not loaded, or unreadable).
    Q_PROPERTY(int threadCount READ threadCountOrMinus NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    /// -1 until the first load has finished.
    Q_PROPERTY(int loadedPid READ loadedPidOrMinus NOTIFY changed)
    /// The start time the loaded pid was checked against; -1 until the first load.
    Q_PROPERTY(qint64 loadedStartTicks READ loadedStartTicksOrMinus NOTIFY changed)

  public:
    explicit ProcessDetailModel(QObject* parent = nullptr);
    ~ProcessDetailModel() override;

    /// Test hook: the /proc to read and a replacement for the unit lookup.
    void setSources(Platform::SystemRoots roots, std::function<std::optional<std::string>(std::int32_t)> service);

    /// Loads the process `pid` started at `startTicks` unless it is the one loaded
    /// or being loaded.
    Q_INVOKABLE void load(int pid, qint64 startTicks);
    /// Loads it afresh even when it is the one loaded (its chain, children and
    /// threads may have changed); nothing new while a load of it is in flight.
    Q_INVOKABLE void reload(int pid, qint64 startTicks);
    /// Reads the loaded process's chain, children and threads again in place, with
    /// no loading state between: a parent that ended, a child started or ended and a
    /// new thread show as they happen, and a refresh that finds nothing new tells
    /// nothing. Nothing when `pid`/`startTicks` is not the loaded process, while a
    /// load is under way, or while a refresh is.
    Q_INVOKABLE void refresh(int pid, qint64 startTicks);

    const std::optional<MonitorKit::ProcessChain>& chain() const { return m_chain; }
    const std::vector<MonitorKit::ProcessFacts>& children() const { return m_children; }
    std::optional<int> threadCount() const { return m_threadCount; }
    std::optional<int> loadedPid() const { return m_loaded ? std::optional<int>(m_loaded->pid) : std::nullopt; }
    bool isLoading() const { return m_requested.has_value(); }

    QVariantList chainRows() const;
    bool hasChain() const { return m_chain.has_value(); }
    QString owningService() const;
    bool hasExitedParent() const { return m_chain && m_chain->hasExitedParent(); }
    QVariantList childRows() const;
    int threadCountOrMinus() const { return m_threadCount.value_or(-1); }
    int loadedPidOrMinus() const { return m_loaded ? m_loaded->pid : -1; }
    qint64 loadedStartTicksOrMinus() const { return m_loaded ? m_loaded->startTicks : -1; }

  signals:
    void changed();

  private:
    struct Key {
        int pid = 0;
        qint64 startTicks = 0;
        bool operator==(const Key&) const = default;
    };
    struct Read {
        std::optional<MonitorKit::ProcessChain> chain;
        std::vector<MonitorKit::ProcessFacts> children;
        std::optional<int> threads;
    };
    /// Blocking: on a worker.
    static Read read(Key key, const Platform::SystemRoots& roots,
                     const std::function<std::optional<std::string>(std::int32_t)>& service);
    void start(Key key);

    std::shared_ptr<GuiGate> m_gate;
    Platform::SystemRoots m_roots;
    std::function<std::optional<std::string>(std::int32_t)> m_service;
    std::uint64_t m_generation = 0;
    std::optional<Key> m_requested;
    std::optional<MonitorKit::ProcessChain> m_chain;
    std::vector<MonitorKit::ProcessFacts> m_children;
    std::optional<int> m_threadCount;
    std::optional<Key> m_loaded;
    bool m_refreshing = false;
};

}  // namespace ZelkorPro
