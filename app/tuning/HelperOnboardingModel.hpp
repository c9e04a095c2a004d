#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include "HelperClient.hpp"
#include "PrivilegedHelperKit/HelperInstallState.hpp"

namespace ZelkorPro {

/// How the onboarding card looks in one install state. Tones name colours of the
/// application palette ("pink", "yellow", "green", "red") or "secondary" for the
/// secondary text colour.
struct HelperOnboardingLook {
    QString badgeText;
    QString badgeTone;
    QString iconTone;
    /// "install", "approval", "running" or "reinstall".
    QString body;
    /// The running note's sentence (body "running" only): what the daemon's last reply,
    /// or its silence, says, not what systemd's enablement implies.
    QString runningNote;

    bool operator==(const HelperOnboardingLook&) const = default;
};

/// The card's look for `state` and whether the daemon answered (HelperClient::daemonAnswer).
HelperOnboardingLook helperOnboardingLook(PrivilegedHelperKit::HelperInstallState state,
                                          HelperClient::DaemonAnswer answer);

/// The onboarding card's decisions over a helper client: the look of its install state
/// and whether the problem box shows. Follows the client's changes. GUI thread only.
class HelperOnboardingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    /// The client the card reports on; without one the card shows the not-installed look.
    Q_PROPERTY(ZelkorPro::HelperClient* helper READ helper WRITE setHelper NOTIFY helperChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY lookChanged)
    Q_PROPERTY(QString badgeTone READ badgeTone NOTIFY lookChanged)
    Q_PROPERTY(QString iconTone READ iconTone NOTIFY lookChanged)
    Q_PROPERTY(QString body READ body NOTIFY lookChanged)
    Q_PROPERTY(QString runningNote READ runningNote NOTIFY lookChanged)
    /// True when the client holds an error and is not waiting for approval.
    Q_PROPERTY(bool showsProblem READ showsProblem NOTIFY showsProblemChanged)

  public:
    explicit HelperOnboardingModel(QObject* parent = nullptr);

    HelperClient* helper() const { return m_helper; }
    void setHelper(HelperClient* helper);

    QString badgeText() const { return m_look.badgeText; }
    QString badgeTone() const { return m_look.badgeTone; }
    QString iconTone() const { return m_look.iconTone; }
    QString body() const { return m_look.body; }
    QString runningNote() const { return m_look.runningNote; }
    bool showsProblem() const { return m_showsProblem; }

  signals:
    void helperChanged();
    void lookChanged();
    void showsProblemChanged();

  private:
    void update();

    QPointer<HelperClient> m_helper;
    HelperOnboardingLook m_look;
    bool m_showsProblem = false;
};

}  // namespace ZelkorPro
