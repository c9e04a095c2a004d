#pragma once

#include <DiskAnalyzerKit/FastDiskUsage.hpp>

#include <QAbstractListModel>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

/// Small pieces the two AI cleaning screens share.
namespace ZelkorPro::AIScreenSupport {

inline QString fromStd(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// A path for display and for the path actions; bytes that are not UTF-8 survive.
inline QString pathText(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

inline QDateTime dateTime(const std::optional<std::chrono::system_clock::time_point>& when) {
    if (!when) return {};
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(when->time_since_epoch()).count());
}

/// Abbreviated month, day and year in the interface language.
inline QString abbreviatedDate(const DiskAnalyzerKit::FileDate& date) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms).date(), QStringLiteral("MMM d, yyyy"));
}

/// Puts `next` in place of `rows`: the same rows in the same places only report a data
/// change (ticks keep their place in the view), anything else resets the model.
template <typename Row, typename Begin, typename End>
void replaceRows(QAbstractListModel& model, std::vector<Row>& rows, std::vector<Row> next, Begin beginReset,
                 End endReset) {
    const bool sameShape = next.size() == rows.size() &&
                           std::equal(next.begin(), next.end(), rows.begin(),
                                      [](const Row& a, const Row& b) { return a.sameSlot(b); });
    if (!sameShape) {
        beginReset();
        rows = std::move(next);
        endReset();
        return;
    }
    const bool changed = !(next == rows);
    rows = std::move(next);
    if (changed && !rows.empty()) emit model.dataChanged(model.index(0), model.index(static_cast<int>(rows.size()) - 1));
}

}  // namespace ZelkorPro::AIScreenSupport
