/*
 * Turns names and paths from outside into text for the screen and into keys for rows, leaving the
 * escaping and key rules to BaseKit. The overloads for strings, paths and optionals narrow to a
 * string_view and share one conversion; an absent optional gives an empty QString. Shortening for
 * a sentence starts from the fully shown form, so it cuts what the user would see, not raw bytes.
 */
#include "OutsideText.hpp"

#include <QTextBoundaryFinder>
#include <vector>

#include "BaseKit/OutsideText.hpp"

namespace ZelkorPro::OutsideText {

QString shown(std::string_view raw) {
    return QString::fromStdString(BaseKit::shownName(raw));
}

QString shown(const std::string& raw) { return shown(std::string_view(raw)); }

QString shown(const QString& text) { return shown(text.toStdString()); }

QString shown(const std::filesystem::path& path) { return shown(std::string_view(path.native())); }

QString shownBytes(std::string_view raw) {
    return QString::fromStdString(BaseKit::shownBytes(raw));
}

QString shownBytes(const std::string& raw) {
    return shownBytes(std::string_view(raw));
}

QString shownBytes(const std::optional<std::string>& raw) {
    return raw ? shownBytes(std::string_view(*raw)) : QString();
}

QString inSentence(const QString& text) {
    return inSentence(std::string_view(text.toStdString()));
}

QString inSentence(std::string_view raw) {
    const QString whole = shown(raw);
    // Between the isolate marks that `shown` puts around every non-empty name.
    if (whole.size() < 2) return whole;
    const QString inner = whole.mid(1, whole.size() - 2);
    std::vector<qsizetype> breaks;  // the start of every grapheme, then the end
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, inner);
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) breaks.push_back(at);
    // The finder starts at 0 and reports only later boundaries, so breaks[i] is where grapheme i
    // ends and the size is the grapheme count.
    const auto graphemes = static_cast<int>(breaks.size());
    if (graphemes <= sentenceNameLength) return whole;
    // The ellipsis takes one place and the head gets the odd one: 48 leaves 47, split into 24 and
    // 23.
    const int head = (sentenceNameLength - 1) / 2 + (sentenceNameLength - 1) % 2;
    const int tail = sentenceNameLength - 1 - head;
    const qsizetype headEnd = breaks[static_cast<std::size_t>(head - 1)];
    // With 60 graphemes this is breaks[36], the end of the 37th, which leaves the last 23.
    const qsizetype tailStart = breaks[static_cast<std::size_t>(graphemes - tail - 1)];
    return whole.left(1) + inner.left(headEnd) + QChar(0x2026) + inner.mid(tailStart) + whole.right(1);
}

QString key(const std::filesystem::path& path) {
    return QString::fromStdU16String(BaseKit::pathKey(path.native()));
}

QString key(std::string_view bytes) {
    return QString::fromStdU16String(BaseKit::pathKey(bytes));
}

QString key(const std::string& bytes) {
    return key(std::string_view(bytes));
}

QString key(const std::optional<std::string>& bytes) {
    return bytes ? key(std::string_view(*bytes)) : QString();
}

std::string bytes(const QString& key) {
    return BaseKit::pathBytes(key.toStdU16String());
}

std::filesystem::path path(const QString& key) {
    return BaseKit::pathBytes(key.toStdU16String());
}

}  // namespace ZelkorPro::OutsideText
