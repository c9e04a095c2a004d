#pragma once

#include "AIScreenSupport.hpp"

#include <InstalledAppsKit/InstalledApp.hpp>
#include <FullCleanerKit/FullCleanModel.hpp>

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <chrono>
#include <cstdint>

/// Texts the uninstaller's two screens draw from the manager's values alike.
namespace ZelkorPro::UninstallerText {

// The same conversion the cleaning screens use.
using AIScreenSupport::fromStd;

inline QString bytesText(std::int64_t bytes) { return fromStd(FullCleanerKit::fileByteCount(bytes)); }

/// An app's size as the manager writes it; its placeholder while measuring goes through
/// the catalogue, a size reads the same in every language.
inline QString appSizeText(const InstalledAppsKit::InstalledApp& app) {
    static const char* const calculating = QT_TRANSLATE_NOOP("InstalledApp", "计算中...");
    const std::string text = app.formattedSize();
    return text == calculating ? QCoreApplication::translate("InstalledApp", calculating) : fromStd(text);
}

/// The date in the interface language's short numeric form.
inline QString numericDate(const InstalledAppsKit::FileDate& date) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms).date(), QLocale::ShortFormat);
}

}  // namespace ZelkorPro::UninstallerText
