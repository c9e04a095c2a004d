/*
 * Presents the health center's data and the monitoring settings as properties a view can bind to.
 * Data takes one path: the center's `changed` runs reload, which rebuilds the summary, cards,
 * alerts and history count and hands each to assign with its own signal. Settings take another:
 * their getters read m_settings directly, and an observer turns each change into settingsChanged.
 * User actions go back to the center or the settings, and m_center is tested for null before each
 * use outside the constructor.
 */
#include "HealthViewModel.hpp"
#include "NotifyingAssign.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>

#include "HealthFormat.hpp"
#include "HealthKit/HistoryCSV.hpp"
#include "MonitoringCenter.hpp"
#include "RunTimeText.hpp"

namespace ZelkorPro {

using namespace HealthKit;
using MonitorKit::allMenuBarReadouts;

namespace {

QString ht(const char* text) { return QCoreApplication::translate("HealthView", text); }
constexpr int shownAlerts = 12;

// Converts to local time and drops the date, so times from different days look alike. It relies on
// WallTime counting from the Unix epoch.
QString shortTime(WallTime time) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms).time(), QLocale::ShortFormat);
}

std::optional<AlertKind> kindNamed(const QString& raw) { return alertKindFromRawValue(raw.toStdString()); }

// The stored threshold as written, with the digits it has (85.5 stays 85.5).
QString thresholdText(double value) { return QLocale().toString(value, 'g', QLocale::FloatingPointShortest); }

}  // namespace

HealthViewModel::HealthViewModel(QObject* parent) : HealthViewModel(HealthCenter::shared(), parent) {}

HealthViewModel::HealthViewModel(HealthCenter& center, QObject* parent)
    : QObject(parent), m_center(&center), m_settings(center.settings()) {
    connect(&center, &HealthCenter::changed, this, &HealthViewModel::reload);
    // The gate is captured on its own, so checking it doesn't go through `this`. Once the
    // destructor has closed it, a late notification no longer touches the object.
    m_observer = m_settings.addObserver([this, gate = m_gate](MonitoringSettings::Field) {
        if (gate->isOpen()) emit settingsChanged();
    });
    // Fills the properties at once, since the center may already hold results and might not signal
    // again for a while.
    reload();
}

HealthViewModel::~HealthViewModel() {
    // Closed before the observer is removed, so that a notification arriving in between emits
    // nothing from an object being destroyed.
    m_gate->close();
    m_settings.removeObserver(m_observer);
}

// Rebuilds everything on each call, because `changed` doesn't tell which part is new.
void HealthViewModel::reload() {
    if (!m_center) return;
    const auto& items = m_center->healthItems();
    const HealthLevel overall = HealthFormat::overallLevel(items);
    const auto look = HealthFormat::look(overall);
    // Absent until a first check-up has finished; the subtitle then reads "Checking…" instead of a
    // time.
    const auto updated = m_center->healthUpdatedAt();
    assign(m_summary,
           QVariantMap{{"symbol", look.symbol},
                       {"color", look.color},
                       {"title", HealthFormat::summaryTitle(overall)},
                       {"subtitle", updated ? ht("Checked %1").arg(shortTime(*updated)) : ht("Checking…")}},
           &HealthViewModel::summaryChanged, this);
    assign(m_refreshing, m_center->isRefreshingHealth(), &HealthViewModel::refreshingChanged, this);

    QVariantList cards;
    for (const auto& [category, members] : HealthFormat::categories(items)) {
        QVariantList rows;
        for (const HealthItem& item : members) {
            const auto level = HealthFormat::look(item.level);
            // Each row carries the same keys. An empty "action" and "tab" mean the row has no
            // button to offer.
            QVariantMap row{{"id", QString::fromStdString(item.id)},
                            {"symbol", level.symbol},
                            {"color", level.color},
                            {"spoken", level.spoken},
                            {"title", HealthFormat::findingTitle(item.finding)},
                            {"detail", HealthFormat::findingDetail(item.finding)},
                            {"reason", HealthFormat::findingReason(item.finding)},
                            {"action", QString()},
                            {"tab", QString()}};
            // An ok finding needs no action, even when it names one.
            if (item.level != HealthLevel::ok && item.action) {
                const auto [title, tab] = HealthFormat::action(*item.action);
                row["action"] = title;
                row["tab"] = tab;
            }
            rows << row;
        }
        cards << QVariantMap{{"title", HealthFormat::categoryTitle(category)}, {"rows", rows}};
    }
    assign(m_categories, cards, &HealthViewModel::categoriesChanged, this);

    QVariantList alerts;
    const auto& log = m_center->alertLog();
    // The log is newest first, so cutting it at the front keeps the latest alerts: of 20 entries
    // the first 12 are shown, of 3 all.
    for (std::size_t i = 0; i < log.size() && i < std::size_t(shownAlerts); ++i) {
        const AlertEvent& event = log[i];
        const QString title = MonitoringCenter::alertTitle(event.kind);
        const auto level = HealthFormat::look(event.level);
        // A resolved event is shown as good news whatever its level was: green check mark, "back
        // to normal" in the title and no message.
        alerts << QVariantMap{{"id", QString::fromStdString(event.id.text())},
                              {"symbol", event.resolved ? QStringLiteral("checkmark.circle") : level.symbol},
                              {"color", event.resolved ? QStringLiteral("green") : level.color},
                              {"title", event.resolved ? ht("%1 — back to normal").arg(title) : title},
                              {"message", event.resolved ? QString() : MonitoringCenter::alertMessage(event)},
                              {"time", shortTime(event.time)}};
    }
    assign(m_alerts, alerts, &HealthViewModel::alertsChanged, this);
    assign(m_historyCount, static_cast<int>(m_center->historySamples().size()), &HealthViewModel::historyCountChanged, this);
}

bool HealthViewModel::notificationsEnabled() const { return m_settings.notificationsEnabled(); }
// The setters emit nothing themselves; settingsChanged comes from the observer registered in the
// constructor.
void HealthViewModel::setNotificationsEnabled(bool on) { m_settings.setNotificationsEnabled(on); }
bool HealthViewModel::soundEnabled() const { return m_settings.soundEnabled(); }
void HealthViewModel::setSoundEnabled(bool on) { m_settings.setSoundEnabled(on); }

// The index is the position in allSamplingProfiles, so the view has to list its choices in that
// order. A profile not found there gives the list's size, one past the last valid index.
int HealthViewModel::profileIndex() const {
    const auto it = std::find(allSamplingProfiles.begin(), allSamplingProfiles.end(), m_settings.profile());
    return static_cast<int>(it - allSamplingProfiles.begin());
}
void HealthViewModel::setProfileIndex(int index) {
    // Out-of-range values such as -1 for "no selection" leave the stored profile alone.
    if (index < 0 || index >= int(allSamplingProfiles.size())) return;
    m_settings.setProfile(allSamplingProfiles[std::size_t(index)]);
}

// Works like profileIndex, with allMenuBarReadouts as the list that fixes the order.
int HealthViewModel::readoutIndex() const {
    const auto it = std::find(allMenuBarReadouts.begin(), allMenuBarReadouts.end(), m_settings.menuBarReadout());
    return static_cast<int>(it - allMenuBarReadouts.begin());
}
void HealthViewModel::setReadoutIndex(int index) {
    if (index < 0 || index >= int(allMenuBarReadouts.size())) return;
    m_settings.setMenuBarReadout(allMenuBarReadouts[std::size_t(index)]);
}

QString HealthViewModel::samplingText() const { return HealthFormat::samplingText(m_settings.profile()); }

QVariantList HealthViewModel::thresholds() const {
    QVariantList rows;
    const AlertSettings& alerts = m_settings.alerts();
    for (AlertKind kind : allAlertKinds) {
        // "kind" is the key the view passes back to setAlertEnabled and commitThreshold. The
        // length is given explicitly, so the raw value needn't end in a null character.
        rows << QVariantMap{{"kind", QString::fromUtf8(rawValue(kind).data(), int(rawValue(kind).size()))},
                            {"title", MonitoringCenter::alertTitle(kind)},
                            {"enabled", alerts.isEnabled(kind)},
                            {"hasField", kind != AlertKind::memoryPressure},
                            {"value", kind == AlertKind::memoryPressure ? QString() : thresholdText(alerts.threshold(kind))},
                            {"unit", HealthFormat::unitText(kind)}};
    }
    return rows;
}

void HealthViewModel::appeared() {
    // Starts a check-up only while there are no findings; opening the screen again keeps the
    // existing ones until checkAgain is called.
    if (m_center && m_center->healthItems().empty()) m_center->refreshHealth();
}

void HealthViewModel::checkAgain() {
    if (m_center) m_center->refreshHealth();
}

void HealthViewModel::clearAlerts() {
    if (m_center) m_center->clearAlerts();
}

void HealthViewModel::setAlertEnabled(const QString& kind, bool on) {
    // A name that matches no alert kind is ignored.
    if (auto k = kindNamed(kind)) m_settings.setAlertEnabled(*k, on);
}

// Returns true when a number was stored, even if it had to be moved into range. Memory pressure is
// refused because it has no threshold.
bool HealthViewModel::commitThreshold(const QString& kind, const QString& text) {
    const auto k = kindNamed(kind);
    if (!k || *k == AlertKind::memoryPressure) return false;
    bool ok = false;
    // The user's locale is tried first, then the plain form with a point. Under German settings
    // "85,5" succeeds here and "85.5" in the second attempt, while "1.500" already counts as 1500
    // here.
    double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok) value = QLocale::c().toDouble(text.trimmed(), &ok);
    // The parser also accepts "inf" and "nan". A NaN would pass through clamp unchanged, as every
    // comparison with it is false.
    if (!ok || !std::isfinite(value)) {
        // The field shows the stored number again.
        emit settingsChanged();
        return false;
    }
    const auto [low, high] = HealthFormat::thresholdRange(*k);
    // For the CPU alert, an entry of 0 is stored as 5 and one of 150 as 100.
    const double kept = std::clamp(value, low, high);
    m_settings.setAlertThreshold(*k, kept);
    // A clamped or reformatted entry is shown as stored, also when nothing changed.
    emit settingsChanged();
    return true;
}

void HealthViewModel::exportTo(const QUrl& file) {
    // The writer takes a file system path, so URLs that don't name a local file are ignored
    // without a message.
    if (!m_center || !file.isLocalFile()) return;
    // write() returns an error only on failure; an empty result means the file was written.
    const auto error = HistoryCSV::write(m_center->historySamples(), file.toLocalFile().toStdString());
    const QString message = error ? ht("Export failed: %1").arg(RunTimeText::shown(*error)) : ht("Exported.");
    assign(m_exportMessage, message, &HealthViewModel::exportMessageChanged, this);
}

}  // namespace ZelkorPro
