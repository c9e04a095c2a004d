#pragma once

#include <QtQml/qqmlregistration.h>
#include <sys/types.h>

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GuiGate.hpp"
#include "HelperServiceStatus.hpp"
#include "Platform/HelperSocketClient.hpp"
#include "PrivilegedHelperKit/HelperInstallState.hpp"
#include "PrivilegedHelperKit/HelperState.hpp"
#include "PrivilegedHelperKit/PrivilegedCommand.hpp"

namespace ZelkorPro {

class HelperStatus;

/// The application's side of the privileged daemon: its install state (from systemd),
/// installing and removing it (the installer through pkexec), the commands sent to it
/// over its socket and the daemon state as last read. Only a server running as root is
/// trusted. Every call that may block (systemctl, pkexec, the socket) runs on the helper
/// threads (WorkThreads::helper()), never on the GUI thread or the shared pool; the
/// results are published on the GUI thread, and each property notifies only on change.
/// Socket calls of one client run one at a time in the order they were made, and a
/// state read that started before the newest finished command is dropped, so the state
/// shown never goes back to a mode the daemon has already left. GUI thread only. QML
/// sees `shared()` as the singleton HelperClient (HelperClientSingleton.hpp).
class HelperClient : public QObject {
    Q_OBJECT
    /// "notRegistered", "requiresApproval", "enabled", "requiresUpdate" or "failed".
    Q_PROPERTY(QString installState READ installStateName NOTIFY installStateChanged)
    /// Forced fans: fan index (as text) → "cool" or "quiet"; a fan on automatic has no entry.
    Q_PROPERTY(QVariantMap fanModes READ fanModes NOTIFY liveStateChanged)
    /// Indexes of forced fans a command left neither in their mode of fanModes nor back
    /// under system control (a force that failed and could not be undone, a hand-back that
    /// did not take): out of reach, so no mode is shown chosen for them.
    Q_PROPERTY(QVariantList unsettledFans READ unsettledFans NOTIFY liveStateChanged)
    /// The charge limit in percent: 100 (off), 80 or 90.
    Q_PROPERTY(int batteryCare READ batteryCare NOTIFY liveStateChanged)
    Q_PROPERTY(bool hasForcedState READ hasForcedState NOTIFY liveStateChanged)
    /// True when some battery does not read the level batteryCare names (one absent, one at
    /// another limit after a change that reached only some of them): no level is chosen then.
    Q_PROPERTY(bool batteryCareMixed READ batteryCareMixed NOTIFY liveStateChanged)
    /// While batteryCareMixed: one line per battery saying the limit it reads now.
    Q_PROPERTY(QStringList batteryStates READ batteryStates NOTIFY liveStateChanged)
    /// True while the daemon's restore journal was found damaged and has not been
    /// made good by a restore-all: the state shown may miss forced settings, and
    /// restore-all then resets every fan and the charge limit.
    Q_PROPERTY(bool journalUntrusted READ journalUntrusted NOTIFY journalUntrustedChanged)
    Q_PROPERTY(bool hasLastError READ hasLastError NOTIFY lastErrorChanged)
    /// The last failure's text; empty while there is none.
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    /// What the last finished command had to do in place of what was asked, in the
    /// interface language, a sentence a line: the daemon had lost a setting it remembered
    /// (a fan handed to its driver's automatic control, a charge cap lifted to no limit),
    /// or another program had set it since the force (left as it is); empty when there
    /// was nothing to say or the command failed.
    Q_PROPERTY(QString lastNotice READ lastNotice NOTIFY lastNoticeChanged)
    /// What this account still lacks to use an enabled daemon; empty until asked for
    /// with openLoginItemsSettings() while approval is required.
    Q_PROPERTY(QString approvalNote READ approvalNote NOTIFY approvalNoteChanged)
    /// True while an install or removal is under way.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    /// The version text the daemon reported; empty while unknown or not enabled.
    Q_PROPERTY(QString daemonVersion READ daemonVersion NOTIFY daemonVersionChanged)
    /// Whether the daemon itself answers on its socket, which systemd's enablement does
    /// not tell: "none" (not asked: the daemon is not enabled for this account),
    /// "checking" (enabled, the first call still under way), "answering" (the last call
    /// got the daemon's reply) or "silent" (the last call got none: not running, not
    /// reachable, or a server that is not the root daemon); lastError says why.
    Q_PROPERTY(QString daemonAnswer READ daemonAnswerName NOTIFY daemonAnswerChanged)

  public:
    enum class DaemonAnswer { none, checking, answering, silent };

    /// Where the client finds the daemon and the programs it runs.
    struct Config {
        std::filesystem::path socketPath;
        HelperServiceProbe probe;
        std::string pkexecPath = "/usr/bin/pkexec";
        std::string installerPath;
        /// Run the installer itself instead of through pkexec: the application already
        /// runs as root, and pkexec may not even be installed.
        bool runInstallerDirectly = false;
        /// The daemon program this application ships (beside the installer); a daemon
        /// that runs another program is out of date. Empty: not compared.
        std::filesystem::path shippedDaemonPath;
        /// The application's own build number ("0" when unknown).
        std::string bundledBuild = "0";
        /// The uid the daemon must run as; tests may name their own.
        uid_t daemonUid = 0;
        /// How long the install or removal may take, password prompt included.
        double installTimeoutSeconds = 600;
    };

    /// The installed layout: the systemd socket path, /usr/bin/systemctl, /usr/bin/pkexec
    /// (unless this process runs as root), the installer placed next to the daemon, the
    /// daemon beside it, this build's number.
    static Config defaultConfig();

    /// A refused command's reply as the screen shows it: the daemon's own text, with each
    /// error case that has a wording of its own in the catalogue put in the interface
    /// language (a write the hardware refused), then a sentence in the interface language
    /// for each battery the refusal left capped.
    /// When the reply gives its reasons as data, the sentences for those the application
    /// knows take the place of the daemon's text; a reason of a code it does not know is left out.
    static QString shownReply(const std::string& message,
                              const std::vector<Platform::HelperSocketClient::BatteryLimit>& staysAt = {},
                              const std::vector<Platform::HelperSocketClient::Failure>& failed = {});
    /// What a successful reply says beside its label (settings lost, settings another
    /// program took over) as lastNotice says it.
    static QString noticeText(const Platform::HelperSocketClient::PerformReply& reply);
    /// One reason a command failed in the interface language; empty for a code it does not know.
    static QString failureText(const Platform::HelperSocketClient::Failure& failure);

    /// The application's one client, created on first use and never released. It keeps
    /// HelperStatus (the sidebar and settings row) in step with its install state and
    /// the daemon's version, and answers HelperStatus::requestRefresh().
    static HelperClient& shared();
    /// From now on keeps `status` in step with this client's changes: installed while the
    /// daemon is enabled, answering while it answered the last call, its version as last
    /// reported; status.requestRefresh() refreshes this client.
    void mirrorInto(HelperStatus& status);

    /// A client of the installed daemon; refreshes its install state at once.
    explicit HelperClient(QObject* parent = nullptr);
    /// A client with its own paths (tests); refreshes its install state at once.
    explicit HelperClient(Config config, QObject* parent = nullptr);
    ~HelperClient() override;

    PrivilegedHelperKit::HelperInstallState state() const { return m_installState; }
    const PrivilegedHelperKit::HelperState& liveState() const { return m_liveState; }
    const std::optional<QString>& lastError() const { return m_lastError; }

    QString installStateName() const;
    QVariantMap fanModes() const;
    QVariantList unsettledFans() const;
    int batteryCare() const;
    /// Also true while a fan the daemon forced is out of reach: restore-all still owes it.
    bool hasForcedState() const { return m_liveState.hasForcedState() || m_fansOutOfReach; }
    bool journalUntrusted() const { return m_journalUntrusted; }
    bool batteryCareMixed() const;
    QStringList batteryStates() const;
    bool hasLastError() const { return m_lastError.has_value(); }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    QString lastNotice() const { return m_lastNotice; }
    QString approvalNote() const { return m_approvalNote; }
    bool busy() const { return m_busy; }
    QString daemonVersion() const { return m_daemonVersion; }
    DaemonAnswer daemonAnswer() const { return m_daemonAnswer; }
    QString daemonAnswerName() const;

    /// Reads the install state again (off the GUI thread); when the daemon is enabled it
    /// also re-reads the daemon's state and version. An enabled daemon that is not the
    /// program this application ships (an older one still running after an upgrade)
    /// makes the state requiresUpdate: install() then replaces and restarts it. Calls are not merged; an older
    /// answer that arrives after a newer one is dropped.
    Q_INVOKABLE void refreshState();
    /// The same, calling `done` on the GUI thread once the install state is published.
    void refreshState(std::function<void()> done);

    /// Clears the last error and installs the daemon: the installer through pkexec (one
    /// password prompt; run directly when this process is root), then a refresh. A failure is recorded unless the refresh finds
    /// the daemon enabled or waiting for approval. Ignored while busy.
    Q_INVOKABLE void install();

    /// Hands every fan and the battery back to the system (restore-all), then removes the
    /// daemon through pkexec and refreshes. If restore-all fails the removal stops there
    /// and says so: removing the daemon then could leave fans forced. Ignored while busy.
    Q_INVOKABLE void uninstall();

    /// There is no settings page to open for this on Linux: sets approvalNote to what
    /// this account still needs (a new login, or membership of the helper group).
    Q_INVOKABLE void openLoginItemsSettings();

    /// Sends one command. Refused at once with "Helper not installed" (nothing sent)
    /// unless the daemon is enabled or the command is restore-all. A true reply is
    /// followed by a state read; a false reply records the daemon's message and leaves
    /// the state; a failed connection records its reason. `done` gets the reply's flag
    /// on the GUI thread, exactly once.
    void perform(const PrivilegedHelperKit::PrivilegedCommand& command, std::function<void(bool)> done = {});

    /// QML entry points of perform(): a fan's mode by its raw name, a charge limit in
    /// percent, restore-all. Unknown modes or levels are ignored.
    /// `hardware` names the fan the user saw ({device, driver, channel}; empty when the
    /// platform cannot tell), so the daemon acts on that fan whatever number it has now.
    Q_INVOKABLE void setFanMode(int index, const QString& mode, const QVariantMap& hardware = {});
    Q_INVOKABLE void setBatteryCare(int level);
    Q_INVOKABLE void restoreAll();

  signals:
    void installStateChanged();
    void liveStateChanged();
    void journalUntrustedChanged();
    void lastErrorChanged();
    void lastNoticeChanged();
    void approvalNoteChanged();
    void busyChanged();
    void daemonVersionChanged();
    void daemonAnswerChanged();

  private:
    struct Backend;

    void setInstallState(PrivilegedHelperKit::HelperInstallState state);
    /// The install state of the service status last read and what is known of the daemon's program.
    PrivilegedHelperKit::HelperInstallState mappedInstallState() const;
    void setLastError(std::optional<QString> error);
    void setLastNotice(const QString& notice);
    void setBusy(bool busy);
    void setDaemonVersion(const QString& version);
    void setDaemonAnswer(DaemonAnswer answer);
    /// Records whether the daemon replied to the call that just finished.
    void noteDaemonAnswer(bool answered);
    void setApprovalNote(const QString& note);
    /// Applies a state read that carries the sequence number it was made under.
    void applyStateRead(std::uint64_t sequence, const PrivilegedHelperKit::HelperState& state,
                        bool journalUntrusted, bool fansOutOfReach = false,
                        const std::vector<Platform::HelperSocketClient::StateReply::Battery>& batteries = {},
                        const std::vector<std::int64_t>& unsettledFans = {});
    void syncLiveState();
    void runInstaller(const std::string& action, std::function<void(std::optional<QString> failure)> done);
    void finishUninstall();
    QString approvalText() const;

    Config m_config;
    std::shared_ptr<Backend> m_backend;
    std::shared_ptr<GuiGate> m_gate;

    PrivilegedHelperKit::HelperInstallState m_installState =
        PrivilegedHelperKit::HelperInstallState::notRegistered;
    PrivilegedHelperKit::HelperState m_liveState;
    bool m_journalUntrusted = false;
    bool m_fansOutOfReach = false;
    std::vector<Platform::HelperSocketClient::StateReply::Battery> m_batteries;
    std::vector<std::int64_t> m_unsettledFans;
    std::optional<QString> m_lastError;
    QString m_lastNotice;
    QString m_approvalNote;
    QString m_daemonVersion;
    DaemonAnswer m_daemonAnswer = DaemonAnswer::none;
    HelperServiceStatus m_serviceStatus;
    bool m_busy = false;
    /// Whether the daemon last read is the shipped program; unknown until read.
    std::optional<bool> m_daemonCurrent;

    std::uint64_t m_refreshIssued = 0;
    std::uint64_t m_refreshApplied = 0;
    std::uint64_t m_newestCommandSequence = 0;
    std::uint64_t m_newestStateSequence = 0;
};

}  // namespace ZelkorPro
