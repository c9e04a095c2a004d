#pragma once

#include "AIScreenSupport.hpp"
#include "ByteText.hpp"
#include "OutsideText.hpp"
#include "RunTimeText.hpp"

#include <AppManagerKit/AppManager.hpp>

#include <InstalledAppsKit/InstalledApp.hpp>
#include <FullCleanerKit/FullCleanModel.hpp>

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <chrono>
#include <cstdint>
#include <vector>

/// Texts the uninstaller's two screens draw from the manager's values alike.
namespace ZelkorPro::UninstallerText {

// The same conversion the cleaning screens use.
using AIScreenSupport::fromStd;

using ZelkorPro::bytesText;

/// The chosen items that stayed, one line each: its name and why.
inline QString keptItemsText(const std::vector<AppManagerKit::KeptItem>& kept) {
    QString text;
    for (const AppManagerKit::KeptItem& item : kept) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += QCoreApplication::translate("UninstallerText", "%1 未移动：%2")
                    .arg(OutsideText::shown(item.url.filename()), RunTimeText::shown(item.reason));
    }
    return text;
}

/// An app's size as the manager writes it; its placeholder while measuring goes through
/// the catalogue, a size reads the same in every language.
inline QString appSizeText(const InstalledAppsKit::InstalledApp& app) {
    static const char* const calculating = QT_TRANSLATE_NOOP("InstalledApp", "计算中...");
    // A package's size is its whole removal's: unknown until the package manager has
    // said what goes with it, and held back where it could not tell.
    if (app.source == InstalledAppsKit::AppSource::debianPackage && !app.isProtected) {
        if (app.isSizeCalculating) return QCoreApplication::translate("InstalledApp", "预览中…");
        if (app.sizeUnknownReason) return QCoreApplication::translate("InstalledApp", "无法预览");
    }
    // Only a part could be read: that part is not what a removal takes.
    if (app.sizeIncompleteReason && !app.isSizeCalculating)
        return QCoreApplication::translate("InstalledApp", "无法完整读取");
    const std::string text = app.formattedSize();
    return text == calculating ? QCoreApplication::translate("InstalledApp", calculating) : fromStd(text);
}

/// Where a search for AppImages stopped, as the screens name a place: below the home as
/// "~/…" (the home itself "~"), anywhere else as its whole path.
inline QString appImageSearchStop(const AppManagerKit::AppImageSearchCutShort& stop, const std::filesystem::path& home) {
    const std::filesystem::path relative = stop.stoppedIn.lexically_relative(home);
    const bool inHome = !relative.empty() && *relative.begin() != "..";
    const std::filesystem::path where = !inHome ? stop.stoppedIn
                                        : relative == "." ? std::filesystem::path("~")
                                                          : std::filesystem::path("~") / relative;
    return OutsideText::shown(where);
}

/// The date in the interface language's short numeric form.
inline QString numericDate(const InstalledAppsKit::FileDate& date) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms).date(), QLocale::ShortFormat);
}

}  // namespace ZelkorPro::UninstallerText
