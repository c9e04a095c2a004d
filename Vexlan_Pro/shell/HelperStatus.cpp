#include "HelperStatus.hpp"

#include <QJSEngine>

namespace ZelkorPro {

HelperStatus& HelperStatus::shared() {
    static HelperStatus* instance = new HelperStatus;
    return *instance;
}

HelperStatus* HelperStatus::create(QQmlEngine*, QJSEngine*) {
    HelperStatus* status = &shared();
    QJSEngine::setObjectOwnership(status, QJSEngine::CppOwnership);
    return status;
}

HelperStatus::HelperStatus(QObject* parent) : QObject(parent) {}

void HelperStatus::setInstalled(bool installed) {
    if (installed == m_installed) return;
    m_installed = installed;
    emit installedChanged();
}

}  // namespace ZelkorPro
