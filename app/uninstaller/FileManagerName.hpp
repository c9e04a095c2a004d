#pragma once

#include <QString>

/// How the uninstaller's two screens name the action that shows an item in the file
/// manager: by the name the desktop gives its file manager, the same on both.
namespace ZelkorPro::FileManagerName {

/// The name of the application the desktop opens folders with, from its desktop entry
/// in the interface language, made safe to show; empty where the desktop names none.
/// Reads files: call it on a worker.
QString read();

/// "在 <name> 中定位", the pane's button; the file manager whatever it is without a name.
QString revealText(const QString& name);
/// "在 <name> 中显示", a row menu's entry for a folder or a file.
QString revealMenuText(const QString& name);
/// "在 <name> 中显示文件", a leftover row's menu entry.
QString revealFileMenuText(const QString& name);

}  // namespace ZelkorPro::FileManagerName
