#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "HealthCenter.hpp"
#include "GuiGate.hpp"

#include <memory>

namespace ZelkorPro {

/// The health screen over the shared center and the settings it applies: the summary,
/// the finding cards, the recent alerts, the alert switches and thresholds, the
/// sampling choices and the history export. Holds nothing of its own but the
/// export's result line. GUI thread only; each property notifies only on a change.
class HealthViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    /// symbol, color, title, subtitle of the overall level.
    Q_PROPERTY(QVariantMap summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    /// One card per category: title, rows (id, symbol, color, spoken, title, detail,
    /// reason (why it is undetermined, else empty), action, tab).
    Q_PROPERTY(QVariantList categories READ categories NOTIFY categoriesChanged)
    /// The twelve newest alerts: id, symbol, color, title, message (empty for a resolution), time.
    Q_PROPERTY(QVariantList alerts READ alerts NOTIFY alertsChanged)
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled WRITE setNotificationsEnabled NOTIFY settingsChanged)
    Q_PROPERTY(bool soundEnabled READ soundEnabled WRITE setSoundEnabled NOTIFY settingsChanged)
    /// Index into powerSaver, standard, diagnostic.
    Q_PROPERTY(int profileIndex READ profileIndex WRITE setProfileIndex NOTIFY settingsChanged)
    /// Index into the menu-bar readouts (cpu, memory, gpu, ane, download, upload, power).
    Q_PROPERTY(int readoutIndex READ readoutIndex WRITE setReadoutIndex NOTIFY settingsChanged)
    Q_PROPERTY(QString samplingText READ samplingText NOTIFY settingsChanged)
    /// One row per alert kind: kind, title, enabled, hasField, value (text), unit.
    Q_PROPERTY(QVariantList thresholds READ thresholds NOTIFY settingsChanged)
    Q_PROPERTY(int historyCount READ historyCount NOTIFY historyCountChanged)
    Q_PROPERTY(QString exportMessage READ exportMessage NOTIFY exportMessageChanged)

public:
    explicit HealthViewModel(QObject* parent = nullptr);
    /// Over `center` and the settings it applies (tests hand in their own); the center
    /// and its settings must outlive the model.
    explicit HealthViewModel(HealthCenter& center, QObject* parent = nullptr);
    ~HealthViewModel() override;

    QVariantMap summary() const { return m_summary; }
    bool refreshing() const { return m_refreshing; }
    QVariantList categories() const { return m_categories; }
    QVariantList alerts() const { return m_alerts; }
    bool notificationsEnabled() const;
    void setNotificationsEnabled(bool on);
    bool soundEnabled() const;
    void setSoundEnabled(bool on);
    int profileIndex() const;
    void setProfileIndex(int index);
    int readoutIndex() const;
    void setReadoutIndex(int index);
    QString samplingText() const;
    QVariantList thresholds() const;
    int historyCount() const { return m_historyCount; }
    QString exportMessage() const { return m_exportMessage; }

    /// The screen came into view: runs a check-up when there are no findings yet.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void checkAgain();
    Q_INVOKABLE void clearAlerts();
    Q_INVOKABLE void setAlertEnabled(const QString& kind, bool on);
    /// Stores a typed threshold (in the user's locale), kept within the kind's sane
    /// range; text that is no number changes nothing. Returns whether it was stored.
    Q_INVOKABLE bool commitThreshold(const QString& kind, const QString& text);
    /// Writes the center's history as CSV to `file` atomically and sets the result line.
    Q_INVOKABLE void exportTo(const QUrl& file);

signals:
    void summaryChanged();
    void refreshingChanged();
    void categoriesChanged();
    void alertsChanged();
    void settingsChanged();
    void historyCountChanged();
    void exportMessageChanged();

private:
    void reload();

    QPointer<HealthCenter> m_center;
    HealthKit::MonitoringSettings& m_settings;
    int m_observer = 0;
    QVariantMap m_summary;
    bool m_refreshing = false;
    QVariantList m_categories;
    QVariantList m_alerts;
    int m_historyCount = 0;
    QString m_exportMessage;
    std::shared_ptr<GuiGate> m_gate = GuiGate::make(this);
};

}  // namespace ZelkorPro
