#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace ZelkorPro {

/// What the about tab shows besides the update check: the application's version and
/// build ("—" when the build did not set them), the platform facts of this machine, the
/// maker's web links and the copyright line. Read once; GUI thread only.
class AboutModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(QString appBuild READ appBuild CONSTANT)
    /// Rows of { label, value }, in display order.
    Q_PROPERTY(QVariantList platformFacts READ platformFacts CONSTANT)
    Q_PROPERTY(QUrl homeUrl READ homeUrl CONSTANT)
    Q_PROPERTY(QUrl privacyUrl READ privacyUrl CONSTANT)
    Q_PROPERTY(QUrl changelogUrl READ changelogUrl CONSTANT)
    Q_PROPERTY(QString copyright READ copyright CONSTANT)

public:
    /// Over the version and build built into the application.
    explicit AboutModel(QObject* parent = nullptr);
    /// Over the given texts (tests); an empty text shows as "—".
    AboutModel(const QString& version, const QString& build, const QString& websiteBase, QObject* parent = nullptr);

    QString appVersion() const { return m_version; }
    QString appBuild() const { return m_build; }
    QVariantList platformFacts() const;
    QUrl homeUrl() const;
    QUrl privacyUrl() const;
    QUrl changelogUrl() const;
    QString copyright() const;

    /// The text shown for a version or build: itself, or "—" when empty.
    static QString shownOrDash(const QString& text);

private:
    QString m_version;
    QString m_build;
    QString m_websiteBase;
};

}  // namespace ZelkorPro
