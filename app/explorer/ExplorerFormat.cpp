/*
 * Turns the disk analyzer's entries into what the space explorer shows: an order for the listing,
 * path and summary texts, and the share, colour and symbol of a row. Sorting happens on positions
 * in sortedOrder; sortEntries only applies that result by moving the entries. kSortInfo ties each
 * sort option to its texts by position, and both lookups depend on it. No function keeps state
 * between calls, so each result follows from the arguments and the current locale.
 */
#include "ExplorerFormat.hpp"

#include <BaseKit/PathContainment.hpp>
#include <BaseKit/Utf8Sanitize.hpp>
#include <FullCleanerKit/FullCleanModel.hpp>
#include <QCollator>
#include <QCoreApplication>
#include <QLocale>
#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <memory>

#include "OutsideText.hpp"

namespace ZelkorPro {

using DiskAnalyzerKit::DiskEntry;

namespace {

// Indexed by the enum's value, so the rows must stay in the order of ExplorerSortOption.
// QT_TRANSLATE_NOOP only marks a label for extraction; whoever shows it still has to translate it
// in the "DiskExplorer" context.
constexpr std::array<ExplorerSortInfo, 4> kSortInfo{{
    {"Size (Large)", QT_TRANSLATE_NOOP("DiskExplorer", "Size, Largest First"), "arrow.down.circle"},
    {"Size (Small)", QT_TRANSLATE_NOOP("DiskExplorer", "Size, Smallest First"), "arrow.up.circle"},
    {"Name (A-Z)", QT_TRANSLATE_NOOP("DiskExplorer", "Name, A\u2013Z"), "textformat"},
    {"Modified (Newest)", QT_TRANSLATE_NOOP("DiskExplorer", "Modified, Newest First"), "calendar"},
}};

// File names on Unix are plain bytes and need not be valid UTF-8, so they are sanitized before
// QString decodes them.
QString nameText(const std::string& raw) {
    return QString::fromStdString(BaseKit::sanitizeUtf8(raw));
}

}  // namespace

const ExplorerSortInfo& sortInfo(ExplorerSortOption option) { return kSortInfo[static_cast<std::size_t>(option)]; }

// The match is exact, case and spaces included. The row's index becomes the option, which is the
// reverse of the lookup in sortInfo.
std::optional<ExplorerSortOption> sortOptionFromRawValue(const std::string& rawValue) {
    for (std::size_t i = 0; i < kSortInfo.size(); ++i)
        if (rawValue == kSortInfo[i].rawValue) return static_cast<ExplorerSortOption>(i);
    return std::nullopt;
}

// Sizes 5, 9, 5 sorted largest first give the positions 1, 0, 2: the two equal entries keep their
// relative order.
std::vector<std::uint32_t> sortedOrder(const std::vector<DiskEntry>& entries, ExplorerSortOption option) {
    std::vector<std::uint32_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    // Runs a comparison of entries on their positions. `less` has to be strict (false for equal
    // entries): is_sorted then accepts runs of equals, and stable_sort keeps them as they were.
    const auto by = [&](auto less) {
        const auto cmp = [&](std::uint32_t a, std::uint32_t b) { return less(entries[a], entries[b]); };
        // The analyzer lists largest first already: no need to sort what is in order.
        if (!std::is_sorted(order.begin(), order.end(), cmp)) std::stable_sort(order.begin(), order.end(), cmp);
    };
    switch (option) {
        case ExplorerSortOption::sizeDescending:
            by([](const DiskEntry& a, const DiskEntry& b) { return a.sizeBytes > b.sizeBytes; });
            break;
        case ExplorerSortOption::sizeAscending:
            by([](const DiskEntry& a, const DiskEntry& b) { return a.sizeBytes < b.sizeBytes; });
            break;
        case ExplorerSortOption::nameAscending: {
            // One collation key per name, then plain byte comparisons: comparing names
            // through the collator costs that work at every one of n·log n steps.
            QCollator collator(QLocale{});
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            std::vector<QCollatorSortKey> keys;
            // Sort keys have no default constructor, so they are appended rather than assigned.
            // They follow the entries' order, which lets one position index both vectors in the
            // comparison below.
            keys.reserve(entries.size());
            // Folded first: the C locale's keys are plain code points and would put
            // every capital before every lower-case letter.
            for (const DiskEntry& e : entries) keys.push_back(collator.sortKey(nameText(e.name).toCaseFolded()));
            std::stable_sort(order.begin(), order.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return keys[a].compare(keys[b]) < 0; });
            break;
        }
        case ExplorerSortOption::dateDescending:
            by([](const DiskEntry& a, const DiskEntry& b) {
                // An undated `b` comes after a dated `a`, while two undated entries count as equal
                // and keep their order. Past this line `b` has a date, so an undated `a` yields
                // false and its missing date isn't read.
                if (!b.modificationDate) return a.modificationDate.has_value();
                return a.modificationDate && *a.modificationDate > *b.modificationDate;
            });
            break;
    }
    return order;
}

std::vector<DiskEntry> sortEntries(std::vector<DiskEntry> entries, ExplorerSortOption option) {
    std::vector<DiskEntry> out;
    out.reserve(entries.size());
    // The whole order is computed before the first move, so no comparison sees a moved-from entry.
    // Each position occurs once, so each entry is moved once.
    for (std::uint32_t i : sortedOrder(entries, option)) out.push_back(std::move(entries[i]));
    return out;
}

QString displayPath(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& home) {
    const std::string path = DiskAnalyzerKit::standardizedPath(folder);
    if (!home) return OutsideText::shown(path);
    const std::string root = DiskAnalyzerKit::standardizedPath(*home);
    if (path == root) return QStringLiteral("~");
    // With "/" as home, cutting off its one character would also take the separator and turn
    // "/etc" into "~etc"; prefixing the whole path gives "~/etc".
    if (root == "/") return OutsideText::shown("~" + path);
    // With home "/home/u", "/home/u/Music" loses the first 7 characters and becomes "~/Music".
    if (BaseKit::isInside(path, root)) return OutsideText::shown("~" + path.substr(root.size()));
    const auto slash = path.rfind('/');
    // Outside home, "/mnt/data" becomes "data". The root itself is kept whole, since nothing
    // follows its slash.
    return OutsideText::shown(slash == std::string::npos || path == "/" ? path : path.substr(slash + 1));
}

QString summaryText(std::int64_t totalFiles, std::int64_t totalSize) {
    const int files = static_cast<int>(totalFiles);
    // translate() puts the count in for %n and picks the plural form by it; %1 stays in the text
    // for the size.
    return QCoreApplication::translate("DiskExplorer", "%n items · %1", nullptr, files)
        .arg(bytesText(std::max<std::int64_t>(0, totalSize)));
}

double sizeFraction(const DiskEntry& entry, std::int64_t parentTotal) {
    if (parentTotal < 1) return 0.0;
    return static_cast<double>(entry.sizeBytes) / static_cast<double>(parentTotal);
}

// The bounds are exclusive: a folder with 31 of 100 bytes is red, one with exactly 30 is orange,
// and one with exactly 10 is blue. The divisor is at least 1, so an empty parent can't cause a
// division by zero.
const char* entryColor(const DiskEntry& entry, std::int64_t parentTotal) {
    if (!entry.isDirectory) return entry.isLargeFile() ? "orange" : "secondary";
    const double share =
        static_cast<double>(entry.sizeBytes) / static_cast<double>(std::max<std::int64_t>(parentTotal, 1));
    if (share > 0.3) return "red";
    if (share > 0.1) return "orange";
    return "blue";
}

const char* entrySymbolName(const DiskEntry& entry) {
    if (entry.isDirectory) return "folder.fill";
    const auto dot = entry.name.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string::npos || dot == 0) return "doc";
    // "backup.tar.GZ" gives "gz" and so the archive symbol. A name that ends in a dot gives an
    // empty extension, which matches no row and falls through to "doc".
    std::string ext = entry.name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    struct Row {
        // Shorter rows are padded with null pointers, which the search below has to skip before
        // comparing. The longest row fills all ten places, so an eleventh extension needs a larger
        // array.
        std::array<const char*, 10> extensions;
        const char* symbol;
    };
    static constexpr Row rows[] = {
        {{"jpg", "jpeg", "png", "gif", "heic", "tiff", "bmp", "webp"}, "photo"},
        {{"mp4", "mov", "avi", "mkv", "m4v", "wmv"}, "film"},
        {{"mp3", "wav", "flac", "aac", "m4a", "ogg"}, "music.note"},
        {{"pdf"}, "doc.text.fill"},
        {{"zip", "rar", "7z", "tar", "gz"}, "archivebox"},
        {{"dmg", "pkg", "iso"}, "opticaldiscdrive"},
        {{"txt", "md", "rtf"}, "doc.text"},
        {{"swift", "js", "ts", "py", "go", "rs", "java", "c", "cpp", "h"}, "chevron.left.forwardslash.chevron.right"},
    };
    for (const Row& row : rows)
        for (const char* e : row.extensions)
            if (e != nullptr && ext == e) return row.symbol;
    return "doc";
}

}  // namespace ZelkorPro
