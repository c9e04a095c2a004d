/*
 * Counts open runs as a set of tokens and holds one inhibition for all of them. The first begin()
 * asks the inhibitor, whose answer may arrive inside that call or later, and the end() that
 * empties the set releases it. A generation number ties each answer to the run that asked for it.
 */
#include "KeepAwakeManager.hpp"

#include "Defaults.hpp"
#include "SleepInhibitor.hpp"

#include <QJSEngine>
#include <QLoggingCategory>

namespace ZelkorPro {

namespace {

Q_LOGGING_CATEGORY(keepAwakeLog, "zelkor.keepawake")

}  // namespace

KeepAwakeManager& KeepAwakeManager::shared() {
    // Never deleted, because the manager below keeps a reference to it for the life of the
    // process.
    static DesktopSleepInhibitor* inhibitor = new DesktopSleepInhibitor;
    static KeepAwakeManager* instance = new KeepAwakeManager(Defaults::shared(), *inhibitor);
    return *instance;
}

KeepAwakeManager* KeepAwakeManager::create(QQmlEngine*, QJSEngine*) {
    KeepAwakeManager* manager = &shared();
    QJSEngine::setObjectOwnership(manager, QJSEngine::CppOwnership);
    return manager;
}

KeepAwakeManager::KeepAwakeManager(Defaults& defaults, SleepInhibitor& inhibitor, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_inhibitor(inhibitor) {
    connect(&m_defaults, &Defaults::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(enabledKey)) emit isEnabledChanged();
    });
}

// A late answer holds its own copy of the gate, so it can see the closure and return before
// touching members.
KeepAwakeManager::~KeepAwakeManager() { m_gate->close(); }

bool KeepAwakeManager::isEnabled() const {
    return m_defaults.boolValue(QString::fromUtf8(enabledKey), true);
}

void KeepAwakeManager::setEnabled(bool enabled) {
    m_defaults.setBool(QString::fromUtf8(enabledKey), enabled);
}

KeepAwakeManager::Request KeepAwakeManager::begin() {
    Request request;
    // Tokens start at 1, so the 0 of a default Request matches no open request.
    request.token = ++m_nextToken;
    const bool wasIdle = m_open.empty();
    m_open.insert(request.token);
    // The setting counts only when the guard leaves idle; nested requests just count.
    if (wasIdle && isEnabled()) {
        m_failure.clear();
        // If this is 0 and the run ends before the answer, end() raises the member to 1 and the
        // answer is dropped, even when a new run is open by then.
        const std::uint64_t generation = m_generation;
        // Shared with the answer, which may come after this function has returned.
        auto synchronous = std::make_shared<bool>(true);
        m_inhibitor.acquire(QString::fromUtf8(reason), [this, gate = m_gate, generation, synchronous](
                                                            std::unique_ptr<SleepInhibition> inhibition,
                                                            const QString& failure) {
            // An answer for a run that has already ended is dropped, which releases it.
            if (!gate->isOpen() || m_generation != generation || m_open.empty()) return;
            if (inhibition) {
                m_inhibition = std::move(inhibition);
            } else {
                m_failure = failure;
                qCWarning(keepAwakeLog) << "cannot keep the system awake:" << failure;
            }
            // An answer inside acquire() stays silent here, since begin() emits once at its end.
            if (!*synchronous) emit stateChanged();
        });
        *synchronous = false;
        // The text was cleared above, so it can only come from a refusal during acquire().
        if (!m_failure.isEmpty()) {
            request.failed = true;
            request.failure = m_failure;
        }
    }
    emit stateChanged();
    return request;
}

void KeepAwakeManager::end(std::uint64_t token) {
    // An unknown or repeated token erases nothing and emits nothing.
    if (m_open.erase(token) == 0) return;
    if (m_open.empty()) {
        ++m_generation;
        m_inhibition.reset();
    }
    emit stateChanged();
}

}  // namespace ZelkorPro
