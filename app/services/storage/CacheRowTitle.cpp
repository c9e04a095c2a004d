/*
 * Returns the bare name unless units stay behind; translate() fills %n before arg() inserts the
 * name, which therefore stays untouched.
 */
#include "CacheRowTitle.hpp"

#include <QCoreApplication>

namespace ZelkorPro {

QString cacheRowTitle(const QString& name, bool movesUnits, std::size_t unitsKept) {
    if (!movesUnits || unitsKept == 0) return name;
    const int kept = static_cast<int>(unitsKept);
    return QCoreApplication::translate("CacheRows", "%1 — 除 %n 项外全部", nullptr, kept).arg(name);
}

}  // namespace ZelkorPro
