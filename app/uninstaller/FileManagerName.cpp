/*
 * Asks the desktop which application opens folders and words the reveal actions with its name, or
 * generically when that name is empty.
 */
#include "FileManagerName.hpp"

#include <InstalledAppsKit/DesktopEntry.hpp>
#include <InstalledAppsKit/FlatpakReader.hpp>
#include <Platform/DefaultApplications.hpp>
#include <QCoreApplication>

#include "OutsideText.hpp"

namespace ZelkorPro::FileManagerName {

// The texts are kept in the catalogues under the uninstaller screen's name.

QString read() {
    // No default application, an entry that yields nothing and an empty name all end in the empty
    // string below.
    if (const auto entry = Platform::DefaultApplications::defaultEntryFor("inode/directory"))
        if (const auto desktop = InstalledAppsKit::readDesktopEntry(*entry, InstalledAppsKit::interfaceLanguages());
            desktop && !desktop->name.empty())
            return OutsideText::shown(desktop->name);
    return {};
}

QString revealText(const QString& name) {
    // The context is spelled out, as a free function has no class `tr()`; changing it or the text
    // loses the translation and shows the Chinese source.
    return name.isEmpty() ? QCoreApplication::translate("AppManagerScreenModel", "在文件管理器中定位") : QCoreApplication::translate("AppManagerScreenModel", "在 %1 中定位").arg(name);
}

QString revealMenuText(const QString& name) {
    return name.isEmpty() ? QCoreApplication::translate("AppManagerScreenModel", "在文件管理器中显示") : QCoreApplication::translate("AppManagerScreenModel", "在 %1 中显示").arg(name);
}

QString revealFileMenuText(const QString& name) {
    // `arg` runs after the lookup, so a translation may place %1 where its word order needs it.
    return name.isEmpty() ? QCoreApplication::translate("AppManagerScreenModel", "在文件管理器中显示文件") : QCoreApplication::translate("AppManagerScreenModel", "在 %1 中显示文件").arg(name);
}

}  // namespace ZelkorPro::FileManagerName
