// A probe for the translations check: a text counted in one context and looked up plain in
// another, and a text translated two ways in two contexts. The run-time catalogue knows a
// text by its source alone, so one of each pair shows the wrong text.
#include <QCoreApplication>
#include <QString>

QString counted(int n) { return QCoreApplication::translate("Counts", "%n 个文件", nullptr, n); }
QString plain() { return QCoreApplication::translate("Labels", "%n 个文件"); }
QString menu() { return QCoreApplication::translate("Menu", "打开"); }
QString power() { return QCoreApplication::translate("Power", "打开"); }
