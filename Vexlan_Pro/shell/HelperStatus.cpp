/*
 * Keeps a single install flag. The shared instance is deliberately leaked from a static pointer,
 * so no static destructor runs on this QObject at exit.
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

}  // namespace ZelkorPro
