/*
 * Puts a QObject face on the platform's preference store, converting between Qt types and standard
 * library types in both directions. Values are not cached: each getter asks the store and each
 * setter passes its value straight on. Change notices come back separately, from the store's
 * observer through the gate to valueChanged. The constructor registers that observer and the
 * destructor takes it away, so the store has to outlive this object.
 */
#include "Defaults.hpp"

#include "GuiGate.hpp"

#include <Platform/UserDefaults.hpp>

#include <QCoreApplication>
#include <QJSEngine>

#include <chrono>

namespace ZelkorPro {

namespace {

// Keys reach the store as UTF-8.
std::string key8(const QString& key) {
    return key.toStdString();
}

}  // namespace

Defaults& Defaults::shared() {
    // Never deleted here, so the shared instance keeps observing until the process ends.
    static Defaults* instance = new Defaults(Platform::UserDefaults::standard());
    return *instance;
}

Defaults* Defaults::create(QQmlEngine*, QJSEngine*) {
    Defaults* defaults = &shared();
    QJSEngine::setObjectOwnership(defaults, QJSEngine::CppOwnership);
    return defaults;
}

Defaults::Defaults(Platform::UserDefaults& store, QObject* parent)
    : QObject(parent), m_store(store), m_gate(GuiGate::make(this)) {
    // The store calls observers on whichever thread wrote; the change reaches this
    // object on its own thread, while it exists.
    m_observerId = m_store.addObserver([gate = m_gate](const std::string& key) {
        // The lambda holds the gate rather than this object, and copies the key into a QString
        // because the reference may not outlive the call.
        gate->post([changed = QString::fromStdString(key)](Defaults& self) { emit self.valueChanged(changed); });
    });
}

Defaults::~Defaults() {
    // Closed before the observer is removed, so a write on another thread between the two steps
    // finds the gate already closed.
    m_gate->close();
    m_store.removeObserver(m_observerId);
}

bool Defaults::boolValue(const QString& key, bool fallback) const {
    return m_store.boolOr(key8(key), fallback);
}

qint64 Defaults::integerValue(const QString& key, qint64 fallback) const {
    return m_store.integerOr(key8(key), fallback);
}

double Defaults::doubleValue(const QString& key, double fallback) const {
    return m_store.doubleOr(key8(key), fallback);
}

QString Defaults::stringValue(const QString& key, const QString& fallback) const {
    const auto value = m_store.stringValue(key8(key));
    // A stored empty string is returned as such; the fallback is only for a missing value.
    return value ? QString::fromStdString(*value) : fallback;
}

QStringList Defaults::stringArrayValue(const QString& key, const QStringList& fallback) const {
    const auto value = m_store.stringArrayValue(key8(key));
    if (!value) return fallback;
    QStringList list;
    list.reserve(static_cast<qsizetype>(value->size()));
    for (const std::string& item : *value) list.append(QString::fromStdString(item));
    return list;
}

QByteArray Defaults::dataValue(const QString& key) const {
    const auto value = m_store.dataValue(key8(key));
    if (!value) return {};
    // Copies the bytes by length, so zero bytes survive and the result does not depend on the
    // local value.
    return QByteArray(reinterpret_cast<const char*>(value->data()), static_cast<qsizetype>(value->size()));
}

QDateTime Defaults::dateValue(const QString& key) const {
    const auto value = m_store.dateValue(key8(key));
    if (!value) return {};
    // Drops anything finer than a millisecond: 1.2345 s becomes 1234 ms.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(value->time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms);
}

bool Defaults::contains(const QString& key) const {
    return m_store.contains(key8(key));
}

void Defaults::setBool(const QString& key, bool value) {
    m_store.setBool(key8(key), value);
}

void Defaults::setInteger(const QString& key, qint64 value) {
    m_store.setInteger(key8(key), value);
}

void Defaults::setDouble(const QString& key, double value) {
    m_store.setDouble(key8(key), value);
}

void Defaults::setString(const QString& key, const QString& value) {
    m_store.setString(key8(key), value.toStdString());
}

void Defaults::setStringArray(const QString& key, const QStringList& value) {
    std::vector<std::string> items;
    items.reserve(static_cast<std::size_t>(value.size()));
    for (const QString& item : value) items.push_back(item.toStdString());
    m_store.setStringArray(key8(key), items);
}

void Defaults::setData(const QString& key, const QByteArray& value) {
    m_store.setData(key8(key), std::vector<std::uint8_t>(value.begin(), value.end()));
}

void Defaults::setDate(const QString& key, const QDateTime& value) {
    // An invalid date leaves the stored value as it was; clearing it takes remove.
    if (!value.isValid()) return;
    m_store.setDate(key8(key), Platform::UserDefaults::Clock::time_point(std::chrono::milliseconds(value.toMSecsSinceEpoch())));
}

void Defaults::remove(const QString& key) {
    m_store.remove(key8(key));
}

}  // namespace ZelkorPro
