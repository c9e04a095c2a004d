/*
 * Keeps the daemon's install state, its answering flag and its version for display, and signals
 * only real changes. The status line is computed from the first two on demand, so both setters
 * emit the same signal.
 */
#include "HelperStatus.hpp"

#include <QCoreApplication>

namespace ZelkorPro {

HelperStatus& HelperStatus::shared() {
    // Allocated and never deleted, so it is not destroyed among the static objects at exit, when
    // Qt may already be gone.
    static HelperStatus* instance = new HelperStatus;
    return *instance;
}

HelperStatus::HelperStatus(QObject* parent) : QObject(parent) {}

void HelperStatus::setInstallState(PrivilegedHelperKit::HelperInstallState state) {
    if (state == m_state) return;
    m_state = state;
    emit installedChanged();
}

void HelperStatus::setAnswering(bool answering) {
    if (answering == m_answering) return;
    m_answering = answering;
    emit installedChanged();
}

void HelperStatus::setInstalled(bool installed) {
    setInstallState(installed ? PrivilegedHelperKit::HelperInstallState::enabled
                              : PrivilegedHelperKit::HelperInstallState::notRegistered);
}

QString HelperStatus::footText() const {
    // Lookups go by this context name, so changing it would lose the existing translations.
    const auto tr = [](const char* text) { return QCoreApplication::translate("WorkspaceSidebar", text); };
    using PrivilegedHelperKit::HelperInstallState;
    switch (m_state) {
        case HelperInstallState::enabled:
            return m_answering ? tr("特权守护已就绪 · Pro") : tr("特权守护已启用，未运行 · Pro");
        case HelperInstallState::notRegistered: return tr("特权守护未安装 · Pro");
        case HelperInstallState::requiresApproval: return tr("特权守护待批准 · Pro");
        case HelperInstallState::requiresUpdate: return tr("特权守护需更新 · Pro");
        // Leaves the switch for the failure text, which also covers a value outside the enum.
        case HelperInstallState::failed: break;
    }
    return tr("特权守护安装失败 · Pro");
}

void HelperStatus::setVersion(const QString& version) {
    if (version == m_version) return;
    m_version = version;
    emit versionChanged();
}

}  // namespace ZelkorPro
