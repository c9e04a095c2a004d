#include "HelperOnboardingModel.hpp"

#include <QCoreApplication>

#include "HelperClient.hpp"

namespace ZelkorPro {

using PrivilegedHelperKit::HelperInstallState;

HelperOnboardingLook helperOnboardingLook(HelperInstallState state) {
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("ZelkorPro::HelperOnboardingModel", text);
    };
    const QString pink = QStringLiteral("pink");
    switch (state) {
        case HelperInstallState::notRegistered:
            return {tr("未安装"), QStringLiteral("secondary"), pink, QStringLiteral("install")};
        case HelperInstallState::requiresApproval:
            return {tr("待批准"), QStringLiteral("yellow"), pink, QStringLiteral("approval")};
        case HelperInstallState::enabled:
            return {tr("已启用"), QStringLiteral("green"), QStringLiteral("green"),
                    QStringLiteral("running")};
        case HelperInstallState::requiresUpdate:
            return {tr("需更新"), QStringLiteral("yellow"), pink, QStringLiteral("reinstall")};
        case HelperInstallState::failed:
            break;
    }
    return {tr("安装失败"), QStringLiteral("red"), pink, QStringLiteral("install")};
}

HelperOnboardingModel::HelperOnboardingModel(QObject* parent) : QObject(parent) {
    update();
}

void HelperOnboardingModel::setHelper(HelperClient* helper) {
    if (helper == m_helper) return;
    if (m_helper) disconnect(m_helper, nullptr, this, nullptr);
    m_helper = helper;
    if (m_helper) {
        connect(m_helper, &HelperClient::installStateChanged, this, &HelperOnboardingModel::update);
        connect(m_helper, &HelperClient::lastErrorChanged, this, &HelperOnboardingModel::update);
    }
    update();
    emit helperChanged();
}

void HelperOnboardingModel::update() {
    const HelperInstallState state = m_helper ? m_helper->state() : HelperInstallState::notRegistered;
    const HelperOnboardingLook look = helperOnboardingLook(state);
    if (!(look == m_look)) {
        m_look = look;
        emit lookChanged();
    }
    // The approval guide hides a leftover error; it stays recorded until the next install.
    const bool problem =
        m_helper && m_helper->hasLastError() && state != HelperInstallState::requiresApproval;
    if (problem != m_showsProblem) {
        m_showsProblem = problem;
        emit showsProblemChanged();
    }
}

}  // namespace ZelkorPro
