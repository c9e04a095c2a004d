#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace Platform {
class UserDefaults;
}

namespace ZelkorPro {

class GuiGate;

/// The Qt face of a user-defaults store (normally Platform::UserDefaults::standard()):
/// typed getters that return the caller's fallback for an absent or mistyped key, setters
/// that save at once, and valueChanged(key) after every change, delivered on the GUI thread
/// whichever thread wrote. Call the getters and setters from any thread; the object itself
/// lives on the GUI thread.
class Defaults : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    /// The one instance over the standard store, created on first use, never released.
    static Defaults& shared();
    /// QML singleton factory: hands out `shared()`, which the engine never deletes.
    static Defaults* create(QQmlEngine*, QJSEngine*);

    /// A wrapper over `store`, which must outlive it.
    explicit Defaults(Platform::UserDefaults& store, QObject* parent = nullptr);
    ~Defaults() override;

    Q_INVOKABLE bool boolValue(const QString& key, bool fallback) const;
    Q_INVOKABLE qint64 integerValue(const QString& key, qint64 fallback) const;
    Q_INVOKABLE double doubleValue(const QString& key, double fallback) const;
    Q_INVOKABLE QString stringValue(const QString& key, const QString& fallback) const;
    Q_INVOKABLE QStringList stringArrayValue(const QString& key, const QStringList& fallback) const;
    /// The bytes stored under `key`; empty when absent.
    Q_INVOKABLE QByteArray dataValue(const QString& key) const;
    /// The date stored under `key`; an invalid QDateTime when absent.
    Q_INVOKABLE QDateTime dateValue(const QString& key) const;
    Q_INVOKABLE bool contains(const QString& key) const;

    Q_INVOKABLE void setBool(const QString& key, bool value);
    Q_INVOKABLE void setInteger(const QString& key, qint64 value);
    Q_INVOKABLE void setDouble(const QString& key, double value);
    Q_INVOKABLE void setString(const QString& key, const QString& value);
    Q_INVOKABLE void setStringArray(const QString& key, const QStringList& value);
    Q_INVOKABLE void setData(const QString& key, const QByteArray& value);
    /// Stores `value`; an invalid date is ignored.
    Q_INVOKABLE void setDate(const QString& key, const QDateTime& value);
    Q_INVOKABLE void remove(const QString& key);

    Platform::UserDefaults& store() { return m_store; }

signals:
    /// The value under `key` changed (or was removed); always emitted on the GUI thread.
    void valueChanged(const QString& key);

private:
    Platform::UserDefaults& m_store;
    int m_observerId = 0;
    // Lets queued notifications find out, on the GUI thread, whether this object still exists.
    std::shared_ptr<GuiGate> m_gate;
};

}  // namespace ZelkorPro
