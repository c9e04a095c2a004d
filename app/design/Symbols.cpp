/*
 * Turns an SF Symbols name into the icon font's ligature by searching the symbol table row by row,
 * and answers an unknown name with a visible fallback.
 */
#include "Symbols.hpp"

#include "SymbolTable.hpp"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <mutex>

namespace ZelkorPro {

namespace {
Q_LOGGING_CATEGORY(symbolsLog, "zelkor.symbols")
}

Symbols::Symbols(QObject* parent) : QObject(parent) {}

std::optional<QString> Symbols::lookup(const QString& sfName) {
    const QByteArray key = sfName.toUtf8();
    // This is a view into the bytes of key, so key has to stay alive until the search is over.
    const std::string_view wanted(key.constData(), static_cast<std::size_t>(key.size()));
    const auto& rows = symbolTable();
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const SymbolRow& row) { return row.sfName == wanted; });
    if (it == rows.end()) return std::nullopt;
    return QString::fromUtf8(it->ligature.data(), static_cast<qsizetype>(it->ligature.size()));
}

QString Symbols::icon(const QString& sfName) {
    if (auto ligature = lookup(sfName)) return *ligature;
    static std::mutex mutex;
    static QSet<QString> reported;
    {
        // The set lives as long as the process, so an unknown name asked for again is not logged
        // twice. Known names return before the lock.
        std::lock_guard lock(mutex);
        if (!reported.contains(sfName)) {
            reported.insert(sfName);
            qCWarning(symbolsLog) << "no icon for symbol" << sfName << "- add a row to SymbolTable.cpp";
        }
    }
    return QString::fromUtf8(fallbackLigature.data(), static_cast<qsizetype>(fallbackLigature.size()));
}

}  // namespace ZelkorPro
