#pragma once

#include "InterfaceFormat.hpp"
#include "OutsideText.hpp"
#include "ResolvedItemPaths.hpp"

#include <DiskAnalyzerKit/FastDiskUsage.hpp>

#include <QAbstractListModel>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

/// Small pieces the AI cleaning screens share; the uninstaller borrows the text conversion.
namespace ZelkorPro::AIScreenSupport {

inline QString fromStd(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QDateTime dateTime(const std::optional<std::chrono::system_clock::time_point>& when) {
    if (!when) return {};
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(when->time_since_epoch()).count());
}

/// Abbreviated month, day and year in the interface language and in its order.
inline QString abbreviatedDate(const DiskAnalyzerKit::FileDate& date) {
    return QString::fromStdString(mediumDateText(date, interfaceLocaleName()));
}

/// Asks `resolved` for the forms of every item the engine lists (each is resolved once,
/// off the GUI thread); `again(*owner)` runs when a batch has landed, while `owner` lives
/// (`resolved` must be a member of `owner`, built over it).
template <typename Engine, typename Owner, typename Again>
void resolveItemForms(ResolvedItemPaths& resolved, const Engine* engine, Owner* owner, Again again) {
    if (!engine) return;
    std::vector<std::filesystem::path> urls;
    for (const auto& group : engine->groups())
        for (const auto& item : group.items) urls.push_back(item.url);
    // `resolved` answers on its owner's gate, so the answer never outlives the owner.
    resolved.resolve(urls, [owner, again] { again(*owner); });
}

/// The indices of the group's items that are not on the never-clean list, in list order.
template <typename Group, typename Whitelist>
std::vector<int> visibleItems(const Group& group, const Whitelist* whitelist) {
    std::vector<int> visible;
    for (int i = 0; i < static_cast<int>(group.items.size()); ++i)
        if (!whitelist || !whitelist->contains(group.items[static_cast<std::size_t>(i)].url)) visible.push_back(i);
    return visible;
}

/// The list rows over the engine's groups: a header row per group followed by its items
/// that are off the never-clean list, a group with none left out. The fields both screens
/// show are filled here, with the row's key (the tool, and for an item its path);
/// `fillHeader(row)` and `fillItem(row, item)` add the screen's own.
template <typename Row, typename Engine, typename Whitelist, typename FillHeader, typename FillItem>
std::vector<Row> groupedRows(const Engine* engine, const Whitelist* whitelist, FillHeader fillHeader,
                             FillItem fillItem) {
    std::vector<Row> rows;
    if (!engine) return rows;
    const auto& selected = engine->selectedItems();
    for (int g = 0; g < static_cast<int>(engine->groups().size()); ++g) {
        const auto& group = engine->groups()[static_cast<std::size_t>(g)];
        const std::vector<int> visible = visibleItems(group, whitelist);
        if (visible.empty()) continue;
        Row header;
        header.group = true;
        header.groupIndex = g;
        header.key = group.tool;
        header.title = fromStd(group.tool);
        fillHeader(header);
        rows.push_back(std::move(header));
        for (int i : visible) {
            const auto& item = group.items[static_cast<std::size_t>(i)];
            Row row;
            row.groupIndex = g;
            row.item = i;
            row.key = group.tool + '\0' + item.url.native();
            row.title = OutsideText::shown(item.displayName);
            row.sizeText = fromStd(item.formattedSize());
            row.checked = selected.count(item.id) > 0;
            row.path = OutsideText::shown(item.url);
            fillItem(row, item);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

/// Takes whatever is on the never-clean list out of the engine's selection, hidden
/// items included, so that a clean never touches it.
template <typename Engine, typename Whitelist>
void dropWhitelistedFromSelection(Engine& engine, const Whitelist* whitelist) {
    if (!whitelist) return;
    for (const auto& group : engine.groups())
        for (const auto& item : group.items)
            if (whitelist->contains(item.url) && engine.selectedItems().count(item.id)) engine.toggleSelection(item.id);
}

/// Every path the engine still lists; after a clean, what is missing really went.
template <typename Engine>
std::set<std::filesystem::path> listedPaths(const Engine* engine) {
    std::set<std::filesystem::path> paths;
    if (engine)
        for (const auto& group : engine->groups())
            for (const auto& item : group.items) paths.insert(item.url);
    return paths;
}

/// Flips the tick of the item behind an item row; group rows and rows out of range do nothing.
template <typename Engine, typename Row>
void toggleItemRow(Engine* engine, const std::vector<Row>& rows, int row) {
    if (!engine || row < 0 || row >= static_cast<int>(rows.size())) return;
    const Row& r = rows[static_cast<std::size_t>(row)];
    if (r.group) return;
    engine->toggleSelection(
        engine->groups()[static_cast<std::size_t>(r.groupIndex)].items[static_cast<std::size_t>(r.item)].id);
}

/// 0 scanning, 1 never scanned, 2 nothing found, 3 the list.
inline int screenContentMode(bool scanning, bool hasScanned, bool hasGroups) {
    return scanning ? 0 : !hasScanned ? 1 : !hasGroups ? 2 : 3;
}

/// Whether the engine's selection holds the item behind an item row.
template <typename Engine, typename Row>
bool itemTicked(const Engine& engine, const Row& row) {
    return !row.group && engine.selectedItems().count(engine.groups()[static_cast<std::size_t>(row.groupIndex)]
                                                          .items[static_cast<std::size_t>(row.item)]
                                                          .id) > 0;
}

/// Puts `next` in place of `current`; true when anything changed, so the screen notifies
/// only then.
template <typename Snapshot>
bool replaceSnapshot(Snapshot& current, Snapshot next) {
    if (next == current) return false;
    current = std::move(next);
    return true;
}

}  // namespace ZelkorPro::AIScreenSupport
