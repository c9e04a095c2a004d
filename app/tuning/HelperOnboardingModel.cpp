/*
 * Decides what the helper onboarding card shows from the client's install state, its daemon answer
 * and whether it holds an error. The client's three change signals all lead to update(), which
 * recomputes everything and emits only for what differs. The mapping from state to look is a free
 * function without state of its own.
 */
#include "HelperOnboardingModel.hpp"

#include <QCoreApplication>

#include "HelperClient.hpp"

namespace ZelkorPro {

using PrivilegedHelperKit::HelperInstallState;

// Only an enabled helper depends on the daemon's answer; the other states ignore it and leave the
// running note empty.
HelperOnboardingLook helperOnboardingLook(HelperInstallState state, HelperClient::DaemonAnswer answer) {
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("ZelkorPro::HelperOnboardingModel", text);
    };
    const QString pink = QStringLiteral("pink");
    switch (state) {
        case HelperInstallState::notRegistered:
            return {tr("未安装"), QStringLiteral("secondary"), pink, QStringLiteral("install"), {}};
        case HelperInstallState::requiresApproval:
            return {tr("待批准"), QStringLiteral("yellow"), pink, QStringLiteral("approval"), {}};
        case HelperInstallState::enabled:
            switch (answer) {
                case HelperClient::DaemonAnswer::answering:
                    return {tr("已启用"), QStringLiteral("green"), QStringLiteral("green"), QStringLiteral("running"),
                            tr("守护进程已启用并运行，下方的风扇与电池控制现在可用。")};
                case HelperClient::DaemonAnswer::silent:
                    return {tr("已启用，未运行"), QStringLiteral("yellow"), pink, QStringLiteral("running"),
                            tr("守护进程已启用，但没有应答（未在运行或无法连接）：下方的风扇与电池控制暂时无法使用。")};
                // Without a verdict yet, both leave the inner switch for the "being confirmed"
                // look below: a green badge, but the icon stays pink until the daemon answers.
                case HelperClient::DaemonAnswer::none:
                case HelperClient::DaemonAnswer::checking:
                    break;
            }
            return {tr("已启用"), QStringLiteral("green"), pink, QStringLiteral("running"),
                    tr("守护进程已启用，正在确认它是否应答…")};
        case HelperInstallState::requiresUpdate:
            return {tr("需更新"), QStringLiteral("yellow"), pink, QStringLiteral("reinstall"), {}};
        // Leaves the switch for the failure look at the end, which also catches a value outside
        // the enumerators.
        case HelperInstallState::failed:
            break;
    }
    return {tr("安装失败"), QStringLiteral("red"), pink, QStringLiteral("install"), {}};
}

HelperOnboardingModel::HelperOnboardingModel(QObject* parent) : QObject(parent) {
    // Fills in the not-installed look, so the properties are meaningful before a client is set.
    update();
}

void HelperOnboardingModel::setHelper(HelperClient* helper) {
    if (helper == m_helper) return;
    // Drops every connection from the old client to this model; otherwise its changes would keep
    // triggering updates.
    if (m_helper) disconnect(m_helper, nullptr, this, nullptr);
    m_helper = helper;
    if (m_helper) {
        connect(m_helper, &HelperClient::installStateChanged, this, &HelperOnboardingModel::update);
        connect(m_helper, &HelperClient::lastErrorChanged, this, &HelperOnboardingModel::update);
        connect(m_helper, &HelperClient::daemonAnswerChanged, this, &HelperOnboardingModel::update);
    }
    // Runs before helperChanged, so its handlers read a look that already belongs to the new
    // client.
    update();
    emit helperChanged();
}

void HelperOnboardingModel::update() {
    const HelperInstallState state = m_helper ? m_helper->state() : HelperInstallState::notRegistered;
    const HelperOnboardingLook look = helperOnboardingLook(
        state, m_helper ? m_helper->daemonAnswer() : HelperClient::DaemonAnswer::none);
    // One signal serves all five look properties, so the whole struct is compared and an unchanged
    // look stays quiet.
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
