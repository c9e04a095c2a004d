/*
 * Turns the platform inhibitor's outcome into either an owned inhibition or a readable failure
 * text. acquire() passes the request on, and its answer is posted through the gate before `done`
 * sees it. Closing the gate is what cuts off answers once the inhibitor is being destroyed.
 */
#include "SleepInhibitor.hpp"

#include <QCoreApplication>

#include "GuiGate.hpp"
#include "Platform/IdleInhibitor.hpp"

namespace ZelkorPro {

namespace {

// Hides the platform's hold behind SleepInhibition; destroying this object destroys the hold.
class DesktopInhibition final : public SleepInhibition {
public:
    explicit DesktopInhibition(std::unique_ptr<Platform::IdleInhibitor::Hold> hold) : m_hold(std::move(hold)) {}

private:
    std::unique_ptr<Platform::IdleInhibitor::Hold> m_hold;
};

// A refusal's words are the service's own; `otherwise` is ours, in the interface's language.
QString failureOf(const std::string& refusal, const char* otherwise) {
    // The context must match the one in the callers' QT_TRANSLATE_NOOP, or the lookup finds no
    // translation.
    return refusal.empty() ? QCoreApplication::translate("KeepAwakeManager", otherwise) : QString::fromStdString(refusal);
}

// Joins the session side and the logind side with "; ". A missing session bus replaces both the
// portal and screensaver reasons with one text, so the result has two parts then and three
// otherwise.
QString reasons(const Platform::IdleInhibitor::Outcome& outcome) {
    const QString desktop =
        outcome.sessionBusMissing
            ? QCoreApplication::translate("KeepAwakeManager", "会话总线不可用，无法阻止屏幕关闭")
            : failureOf(outcome.portalRefusal, QT_TRANSLATE_NOOP("KeepAwakeManager", "桌面门户没有返回请求")) +
                  QStringLiteral("; ") +
                  failureOf(outcome.screenSaverRefusal,
                            QT_TRANSLATE_NOOP("KeepAwakeManager", "屏幕保护程序没有返回凭据"));
    const QString logind = outcome.systemBusMissing
                               ? QCoreApplication::translate("KeepAwakeManager", "系统总线不可用，无法阻止休眠")
                               : failureOf(outcome.logindRefusal,
                                           QT_TRANSLATE_NOOP("KeepAwakeManager", "logind 没有返回描述符"));
    return desktop + QStringLiteral("; ") + logind;
}

}  // namespace

DesktopSleepInhibitor::DesktopSleepInhibitor() : DesktopSleepInhibitor(std::string(), std::string()) {}

// The gate takes the address of m_context, which is declared before m_gate and so already
// constructed.
DesktopSleepInhibitor::DesktopSleepInhibitor(const std::string& sessionAddress, const std::string& systemAddress)
    : m_inhibitor(std::make_unique<Platform::IdleInhibitor>(sessionAddress, systemAddress)),
      m_gate(GuiGate::make(&m_context)) {}

DesktopSleepInhibitor::~DesktopSleepInhibitor() {
    // No answer reaches a gone inhibitor; then the buses close, dropping the calls that wait.
    m_gate->close();
    m_inhibitor.reset();
}

void DesktopSleepInhibitor::acquire(const QString& why, Done done) {
    m_inhibitor->acquire(QCoreApplication::applicationName().toStdString(), why.toStdString(),
                         [gate = m_gate, done = std::move(done)](Platform::IdleInhibitor::Outcome outcome) mutable {
                             // The hold travels with the answer: dropped with it, it is released.
                             auto answer = std::make_shared<Platform::IdleInhibitor::Outcome>(std::move(outcome));
                             // The outcome owns a move-only hold; sharing it keeps this closure
                             // copyable, as std::function requires.
                             gate->post([answer, done = std::move(done)] {
                                 if (!answer->hold) {
                                     done(nullptr, reasons(*answer));
                                     return;
                                 }
                                 // The closure's copy of the pointer is const but the outcome is
                                 // not, so the hold can still be moved out to its new owner.
                                 done(std::make_unique<DesktopInhibition>(std::move(answer->hold)), QString());
                             });
                         });
}

}  // namespace ZelkorPro
