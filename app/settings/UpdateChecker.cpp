/*
 * Runs one update check at a time and keeps its result for the interface. A check posts the
 * blocking fetch to a network thread, and the response comes back through the gate to the
 * finishing step, which parses it, compares it with the running version and build, and signals.
 * The busy flag, the stored release and the signals are touched on the object's side of the gate,
 * while the job works on copies.
 */
#include "UpdateChecker.hpp"
#include "GuiGate.hpp"

#include "AppBuildInfo.hpp"

#include "WorkThreads.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLoggingCategory>
#include <QMutex>
#include <QUrl>

namespace ZelkorPro {

namespace {

Q_LOGGING_CATEGORY(updateLog, "zelkor.update")

QMutex feedBaseMutex;
// Null until a replacement is set; read and written under the mutex above.
QString* feedBaseOverride = nullptr;

// An empty version or build becomes "0", so a feed version of "1.0" counts as newer than a build
// without a version.
QString orZero(const QString& text) {
    return text.isEmpty() ? QStringLiteral("0") : text;
}

}  // namespace

UpdateChecker::UpdateChecker(QObject* parent)
    : UpdateChecker(defaultFeedBase(), AppBuildInfo::version(), AppBuildInfo::build(), parent) {}

UpdateChecker::UpdateChecker(const QString& feedBase, const QString& currentVersion, const QString& currentBuild,
                             QObject* parent)
    : QObject(parent),
      m_gate(GuiGate::make(this)),
      m_appcastUrl(feedBase + QLatin1String(feedPath)),
      m_releaseDomain(releaseDomainOf(AppBuildInfo::websiteBase())),
      m_currentVersion(orZero(currentVersion)),
      m_currentBuild(orZero(currentBuild)) {}

UpdateChecker::~UpdateChecker() {
    // The gate is closed before the transfer is cancelled, as the job holds its own reference to
    // the gate and may still be finishing.
    m_gate->close();
    m_cancel.cancel();
}

QString UpdateChecker::defaultFeedBase() {
    QMutexLocker lock(&feedBaseMutex);
    return feedBaseOverride ? *feedBaseOverride : AppBuildInfo::updateFeedBase();
}

void UpdateChecker::setDefaultFeedBase(const QString& base) {
    QMutexLocker lock(&feedBaseMutex);
    // The old text is freed under the lock, so a reader copying it cannot see it vanish.
    delete feedBaseOverride;
    feedBaseOverride = new QString(base);
}

bool UpdateChecker::isNewer(const UpdateManifest& manifest) const {
    return isNewerRelease(manifest, m_currentVersion, m_currentBuild);
}

void UpdateChecker::check() {
    // Cleared in finish(), so the flag covers the whole trip to the network thread and back.
    if (m_isChecking) return;
    m_isChecking = true;
    emit isCheckingChanged();

    // A network wait: never on the shared pool, whose few threads carry every screen's short work.
    WorkThreads::network().post([gate = m_gate, url = m_appcastUrl, cancel = m_cancel] {
        FeedResponse response = fetchFeed(url, timeout, cancel);
        if (cancel.isCancelled()) return;
        gate->post([response = std::move(response)](UpdateChecker& self) { self.finish(response); });
    });
}

void UpdateChecker::finish(const FeedResponse& response) {
    // Failures end the check quietly; the debug line only helps someone looking for why.
    if (!response.received()) {
        qCDebug(updateLog) << "update check failed:" << QString::fromStdString(response.error);
    } else if (response.status != 200) {
        qCDebug(updateLog) << "update feed answered with status" << response.status;
    } else if (const auto manifest = parseUpdateManifest(QByteArray::fromStdString(response.body), m_releaseDomain)) {
        // A readable document replaces the earlier result either way: an older or equal release
        // clears an offer made before.
        if (isNewer(*manifest))
            m_available = manifest;
        else
            m_available.reset();
        // Emitted while the check still counts as running, so a slot calling check() from here
        // gets an immediate return.
        emit availableChanged();
    } else {
        qCDebug(updateLog) << "update feed document is unreadable or offers no https link";
    }
    // Cleared before the two signals, so a slot on checkFinished() can start the next check.
    m_isChecking = false;
    emit isCheckingChanged();
    emit checkFinished();
}

bool UpdateChecker::openRelease() const {
    if (!m_available) return false;
    const QUrl link(m_available->url, QUrl::StrictMode);
    // Checked when the document was read; checked again because this opens the browser.
    if (!link.isValid() || link.scheme() != QLatin1String("https") || !isOnReleaseDomain(link.host(), m_releaseDomain))
        return false;
    return QDesktopServices::openUrl(link);
}

}  // namespace ZelkorPro
