/*
 * Describes the main window's domains in one static table and answers questions about their
 * titles, symbols, badges, sub-tabs and QML containers. Lookups go through entry(), which uses a
 * domain's position as the row index, while sections() walks the table and groups neighbouring
 * rows. The table keeps untranslated source texts; translation happens on each call, so results
 * follow the translators installed at that moment.
 */
#include "WorkspaceCatalog.hpp"

#include <QCoreApplication>

namespace ZelkorPro {

namespace {

QString translated(const char* text) {
    // The context must match the one in the table's QT_TRANSLATE_NOOP marks, or the lookup finds
    // no translation and returns the source text.
    return QCoreApplication::translate("ProMainWorkspaceView", text);
}

}  // namespace

WorkspaceCatalog::WorkspaceCatalog(QObject* parent) : QObject(parent) {}

const std::vector<DomainEntry>& WorkspaceCatalog::entries() {
    // Rows must stay in ProDomain order, since entry() finds them by position: Tuning has the
    // value 3 and so must be the fourth row. Rows with the same section text must also stay
    // adjacent, or sections() would produce that header twice.
    static const std::vector<DomainEntry> table{
        {ProDomain::Monitor, QT_TRANSLATE_NOOP("ProMainWorkspaceView", "系统状态"),
         QT_TRANSLATE_NOOP("ProMainWorkspaceView", "监控与诊断"), "speedometer", "",
         QT_TRANSLATE_NOOP("ProMainWorkspaceView", "监控视图"),
         {QT_TRANSLATE_NOOP("ProMainWorkspaceView", "总览"), QT_TRANSLATE_NOOP("ProMainWorkspaceView", "深度检测台"),
          QT_TRANSLATE_NOOP("ProMainWorkspaceView", "硬件遥测"), QT_TRANSLATE_NOOP("ProMainWorkspaceView", "健康体检")},
         "SystemDiagnosticsView"},
        {ProDomain::Storage, QT_TRANSLATE_NOOP("ProMainWorkspaceView", "维护与清理"),
         QT_TRANSLATE_NOOP("ProMainWorkspaceView", "存储与清理"), "sparkles", "",
         QT_TRANSLATE_NOOP("ProMainWorkspaceView", "清理视图"),
         {QT_TRANSLATE_NOOP("ProMainWorkspaceView", "深度清理"), QT_TRANSLATE_NOOP("ProMainWorkspaceView", "AI 专清"),
          QT_TRANSLATE_NOOP("ProMainWorkspaceView", "模型瘦身"), QT_TRANSLATE_NOOP("ProMainWorkspaceView", "磁盘分析"),
          QT_TRANSLATE_NOOP("ProMainWorkspaceView", "重复文件")},
         "StorageCleanerView"},
        {ProDomain::Apps, QT_TRANSLATE_NOOP("ProMainWorkspaceView", "维护与清理"),
         QT_TRANSLATE_NOOP("ProMainWorkspaceView", "应用管理"), "trash.slash", "",
         QT_TRANSLATE_NOOP("ProMainWorkspaceView", "应用视图"),
         {QT_TRANSLATE_NOOP("ProMainWorkspaceView", "应用卸载"), QT_TRANSLATE_NOOP("ProMainWorkspaceView", "孤立残留")},
         "AppManagementView"},
        {ProDomain::Tuning, QT_TRANSLATE_NOOP("ProMainWorkspaceView", "底层调优"),
         QT_TRANSLATE_NOOP("ProMainWorkspaceView", "调优与控制"), "slider.horizontal.3", "",
         QT_TRANSLATE_NOOP("ProMainWorkspaceView", "调优视图"),
         {QT_TRANSLATE_NOOP("ProMainWorkspaceView", "风扇与电池"), QT_TRANSLATE_NOOP("ProMainWorkspaceView", "系统精简"),
          QT_TRANSLATE_NOOP("ProMainWorkspaceView", "底层维护")},
         "HardwareTuningView"},
        {ProDomain::Benchmark, QT_TRANSLATE_NOOP("ProMainWorkspaceView", "底层调优"),
         QT_TRANSLATE_NOOP("ProMainWorkspaceView", "性能评测"), "chart.bar.fill", "",
         QT_TRANSLATE_NOOP("ProMainWorkspaceView", "评测视图"),
         {QT_TRANSLATE_NOOP("ProMainWorkspaceView", "硬件跑分"), QT_TRANSLATE_NOOP("ProMainWorkspaceView", "网络测速")},
         "PerformanceBenchmarkView"},
        {ProDomain::Settings, QT_TRANSLATE_NOOP("ProMainWorkspaceView", "系统与偏好"),
         QT_TRANSLATE_NOOP("ProMainWorkspaceView", "设置与关于"), "gearshape.2.fill", "PRO",
         QT_TRANSLATE_NOOP("ProMainWorkspaceView", "设置视图"),
         {QT_TRANSLATE_NOOP("ProMainWorkspaceView", "账户"), QT_TRANSLATE_NOOP("ProMainWorkspaceView", "通用偏好"),
          QT_TRANSLATE_NOOP("ProMainWorkspaceView", "关于应用")},
         "ProSettingsAndAboutView"},
    };
    return table;
}

const DomainEntry& WorkspaceCatalog::entry(ProDomain domain) {
    // A value outside the enumeration falls back to Monitor: 9 gives no domain, so row 0 is used
    // and the index stays inside the table.
    const auto index = proDomainAt(static_cast<qint64>(domain)).value_or(ProDomain::Monitor);
    return entries()[static_cast<std::size_t>(index)];
}

QVariantList WorkspaceCatalog::sections() const {
    QVariantList result;
    const char* currentHeader = nullptr;
    QVariantList domains;
    // Closes the section collected so far. It does nothing before the first header is known, and
    // it empties the list after storing a copy, so the next section starts afresh.
    auto flush = [&] {
        if (!currentHeader) return;
        result.append(QVariantMap{{QStringLiteral("title"), translated(currentHeader)}, {QStringLiteral("domains"), domains}});
        domains.clear();
    };
    // Consecutive domains with the same header form one section.
    for (const DomainEntry& e : entries()) {
        // The texts are compared, not the pointers, because equal string literals need not share
        // an address. With this table the groups are [0], [1, 2], [3, 4] and [5].
        if (!currentHeader || qstrcmp(currentHeader, e.section) != 0) {
            flush();
            currentHeader = e.section;
        }
        domains.append(static_cast<int>(e.domain));
    }
    // No header change follows the last section, so it has to be closed here.
    flush();
    return result;
}

QString WorkspaceCatalog::title(ProDomain domain) const {
    return translated(entry(domain).title);
}

QString WorkspaceCatalog::symbol(ProDomain domain) const {
    // The symbol is an identifier, not display text, so it bypasses translation.
    return QString::fromUtf8(entry(domain).symbol);
}

QString WorkspaceCatalog::badge(ProDomain domain) const {
    // Shown as stored, without translation; empty for every domain but Settings.
    return QString::fromUtf8(entry(domain).badge);
}

QString WorkspaceCatalog::pickerLabel(ProDomain domain) const {
    return translated(entry(domain).pickerLabel);
}

QStringList WorkspaceCatalog::subTabs(ProDomain domain) const {
    QStringList labels;
    // Labels keep the table's order, so an index into this list matches the row's sub-tab
    // position.
    for (const char* label : entry(domain).subTabs) labels.append(translated(label));
    return labels;
}

QString WorkspaceCatalog::containerSource(ProDomain domain) const {
    // The table stores the name without its extension: "StorageCleanerView" becomes
    // "StorageCleanerView.qml".
    return QString::fromUtf8(entry(domain).container) + QStringLiteral(".qml");
}

}  // namespace ZelkorPro
