#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <set>
#include "GuiGate.hpp"

class QQmlEngine;
class QJSEngine;

namespace ZelkorPro {

class Defaults;
class SleepInhibition;
class SleepInhibitor;

/// Keeps the system and the display from idle sleep while benchmark runs or speed tests
/// are open. Requests nest: the inhibition is requested by the first `begin` (only when
/// `isEnabled`) and released by the `end` that closes the last open request. Each `begin`
/// hands out its own token and `end(token)` closes only that request, once; ending an
/// unknown or already ended token does nothing, so a double end can never release another
/// holder's request. Where the system cannot inhibit idle sleep (neither the desktop nor
/// logind grants it), the failure is reported in the request and in `failure`; nothing
/// pretends to be awake. GUI thread only.
class KeepAwakeManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The user's setting (on when absent or not a Boolean); the benchmark screen's toggle.
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
    /// Number of open requests.
    Q_PROPERTY(int depth READ depth NOTIFY stateChanged)
    /// True while the system has granted the inhibition.
    Q_PROPERTY(bool keepingAwake READ keepingAwake NOTIFY stateChanged)
    /// Why the current run could not keep the system awake; empty otherwise.
    Q_PROPERTY(QString failure READ failure NOTIFY stateChanged)

public:
    static constexpr const char* enabledKey = "zelkor.keepAwakeDuringTests";
    static constexpr const char* reason = "Running a benchmark or speed test";

    /// What `begin` hands back: the token to pass to `end`, and whether the system has
    /// already refused to keep awake (a refusal that arrives later shows in `failure`).
    struct Request {
        std::uint64_t token = 0;
        bool failed = false;
        QString failure;
    };

    /// The process-wide instance over the standard defaults and logind.
    static KeepAwakeManager& shared();
    /// QML singleton factory: hands out `shared()`, which the engine never deletes.
    static KeepAwakeManager* create(QQmlEngine*, QJSEngine*);

    /// A manager over `defaults` and `inhibitor`, both outliving it.
    KeepAwakeManager(Defaults& defaults, SleepInhibitor& inhibitor, QObject* parent = nullptr);
    ~KeepAwakeManager() override;

    bool isEnabled() const;
    void setEnabled(bool enabled);

    /// Opens one request; call when a run starts.
    Request begin();
    /// Closes the request of `token`; call when that run ends or is cancelled.
    void end(std::uint64_t token);

    int depth() const { return static_cast<int>(m_open.size()); }
    bool keepingAwake() const { return m_inhibition != nullptr; }
    QString failure() const { return m_failure; }

signals:
    void isEnabledChanged();
    void stateChanged();

private:
    Defaults& m_defaults;
    SleepInhibitor& m_inhibitor;
    std::set<std::uint64_t> m_open;
    std::uint64_t m_nextToken = 0;
    // Raised whenever the guard goes idle, so an answer for an earlier run is dropped.
    std::uint64_t m_generation = 0;
    std::unique_ptr<SleepInhibition> m_inhibition;
    QString m_failure;
    std::shared_ptr<GuiGate> m_gate = GuiGate::make(this);
};

}  // namespace ZelkorPro
