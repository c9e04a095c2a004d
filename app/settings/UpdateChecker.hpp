#pragma once

#include <QtQml/qqmlregistration.h>

#include <BaseKit/Cancellation.hpp>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "UpdateFeed.hpp"

namespace ZelkorPro {

class GuiGate;

/// Tells whether a newer release of the application exists. `check()` fetches
/// "<feed base>/appcast-pro.json" off the GUI thread (10 s time-out) and, on an HTTP 200
/// answer holding a readable document, sets `available` to the release when it is newer
/// than the running version and build, else to none. Any failure (transport, other status,
/// unreadable document, a release link that is not https) ends the check quietly and
/// leaves `available` as it was. A check while one runs returns at once. Destroying the
/// checker cancels a running transfer. GUI thread only.
class UpdateChecker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
    /// True while `available` holds a release.
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY availableChanged)
    Q_PROPERTY(QString availableVersion READ availableVersion NOTIFY availableChanged)
    /// The release notes; empty when the release has none.
    Q_PROPERTY(QString availableNotes READ availableNotes NOTIFY availableChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(QString currentBuild READ currentBuild CONSTANT)

public:
    /// The feed file below the feed base address.
    static constexpr const char* feedPath = "/appcast-pro.json";
    static constexpr std::chrono::milliseconds timeout{10'000};

    /// A checker of the feed base built into the application, comparing against the
    /// application's own version and build ("0" where the build has none).
    explicit UpdateChecker(QObject* parent = nullptr);
    /// A checker of `feedBase` (scheme and host, no trailing slash) for the given running
    /// version and build.
    UpdateChecker(const QString& feedBase, const QString& currentVersion, const QString& currentBuild,
                  QObject* parent = nullptr);
    ~UpdateChecker() override;

    /// The feed base built into the application, unless replaced by `setDefaultFeedBase`.
    static QString defaultFeedBase();
    /// Points checkers created afterwards with the default constructor at `base`; tests use
    /// it to keep the application's checkers on the loopback interface.
    static void setDefaultFeedBase(const QString& base);

    /// The feed document's address.
    QString appcastUrl() const { return m_appcastUrl; }
    /// Release links are offered only on this domain and its subdomains; the maker's web
    /// site's domain unless set.
    QString releaseDomain() const { return m_releaseDomain; }
    void setReleaseDomain(const QString& domain) { m_releaseDomain = domain.toLower(); }

    bool isChecking() const { return m_isChecking; }
    const std::optional<UpdateManifest>& available() const { return m_available; }
    bool hasUpdate() const { return m_available.has_value(); }
    QString availableVersion() const { return m_available ? m_available->version : QString(); }
    QString availableNotes() const { return m_available ? m_available->notes.value_or(QString()) : QString(); }
    QString currentVersion() const { return m_currentVersion; }
    QString currentBuild() const { return m_currentBuild; }

    /// Starts a check unless one is running; returns at once. checkFinished() follows.
    Q_INVOKABLE void check();
    /// Opens the available release's page in the browser. Returns false when there is no
    /// release or the desktop could not open it.
    Q_INVOKABLE bool openRelease() const;

    /// Whether `manifest` is newer than this application.
    bool isNewer(const UpdateManifest& manifest) const;

signals:
    void isCheckingChanged();
    /// Emitted at every assignment of `available`, also of an equal value.
    void availableChanged();
    void checkFinished();

private:
    void finish(const FeedResponse& response);

    std::shared_ptr<GuiGate> m_gate;
    QString m_appcastUrl;
    QString m_releaseDomain;
    QString m_currentVersion;
    QString m_currentBuild;
    bool m_isChecking = false;
    std::optional<UpdateManifest> m_available;
    BaseKit::CancellationToken m_cancel;
};

}  // namespace ZelkorPro
