#include "AboutModel.hpp"

#include "AppBuildInfo.hpp"

#include <QCoreApplication>
#include <QSysInfo>
#include <QVariantMap>

namespace ZelkorPro {

namespace {

// Translates the label at call time. Since the label arrives as a variable, callers mark the
// literal with QT_TRANSLATE_NOOP so that the translation tools can find it.
QVariantMap fact(const char* label, const QString& value) {
    return {{QStringLiteral("label"), QCoreApplication::translate("AboutModel", label)},
            {QStringLiteral("value"), value}};
}

}  // namespace

AboutModel::AboutModel(QObject* parent)
    : AboutModel(AppBuildInfo::version(), AppBuildInfo::build(), AppBuildInfo::websiteBase(), parent) {}

AboutModel::AboutModel(const QString& version, const QString& build, const QString& websiteBase, QObject* parent)
    : QObject(parent), m_version(shownOrDash(version)), m_build(shownOrDash(build)), m_websiteBase(websiteBase) {}

// An empty text becomes an em dash (U+2014), so the field is not blank.
QString AboutModel::shownOrDash(const QString& text) {
    return text.isEmpty() ? QString(QChar(0x2014)) : text;
}

QVariantList AboutModel::platformFacts() const {
    // Facts of the machine and build this runs on, not of another platform.
    const QString architecture = QSysInfo::currentCpuArchitecture();
    // qVersion() reports the Qt library loaded at run time, which can differ from the one compiled
    // against.
    const QString stack = QCoreApplication::translate("AboutModel", "C++20 · Qt %1 · 原生 Qt Quick 界面")
                              .arg(QString::fromLatin1(qVersion()));
    return {
        fact(QT_TRANSLATE_NOOP("AboutModel", "芯片平台"), architecture),
        fact(QT_TRANSLATE_NOOP("AboutModel", "技术栈架构"), stack),
        fact(QT_TRANSLATE_NOOP("AboutModel", "图形与驱动"), QStringLiteral("OpenCL + sysfs hwmon")),
        fact(QT_TRANSLATE_NOOP("AboutModel", "特权工具"), QStringLiteral("systemd socket daemon (PrivilegedHelperKit)")),
        fact(QT_TRANSLATE_NOOP("AboutModel", "系统兼容"), QSysInfo::prettyProductName()),
    };
}

QUrl AboutModel::homeUrl() const {
    // The base is expected without a trailing slash, because the slash is added here and in the
    // two paths below.
    return QUrl(m_websiteBase + QLatin1Char('/'));
}

QUrl AboutModel::privacyUrl() const {
    return QUrl(m_websiteBase + QLatin1String("/privacy"));
}

QUrl AboutModel::changelogUrl() const {
    return QUrl(m_websiteBase + QLatin1String("/changelog"));
}

QString AboutModel::copyright() const {
    return QCoreApplication::translate("AboutModel", "© 2026 Ostrival. 保留所有权利。");
}

}  // namespace ZelkorPro
