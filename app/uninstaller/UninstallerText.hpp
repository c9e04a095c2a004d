#pragma once

#include "AIScreenSupport.hpp"

#include <AppManagerKit/InstalledApp.hpp>
#include <FullCleanerKit/FullCleanModel.hpp>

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

/// The date in the interface language's short numeric form.
inline QString numericDate(const AppManagerKit::FileDate& date) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms).date(), QLocale::ShortFormat);
}

}  // namespace ZelkorPro::UninstallerText
