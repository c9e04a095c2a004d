/*
 * Holds the daemon's install state and version for the window to bind to. Each setter stores the
 * new value before signalling, so slots read the current state.
 */
#include "HelperStatus.hpp"

namespace ZelkorPro {

HelperStatus& HelperStatus::shared() {
    static HelperStatus* instance = new HelperStatus;
    return *instance;
}

HelperStatus::HelperStatus(QObject* parent) : QObject(parent) {}

void HelperStatus::setInstalled(bool installed) {
    if (installed == m_installed) return;
    m_installed = installed;
    emit installedChanged();
}

void HelperStatus::setVersion(const QString& version) {
    if (version == m_version) return;
    m_version = version;
    emit versionChanged();
}

}  // namespace ZelkorPro
