#pragma once

#include <QString>

#include <cstddef>

namespace ZelkorPro {

/// The title of a cleaner's row: its name, and for a known cache of which some units
/// stay (listed as rows of their own beside it) how many it leaves, so that the ticked
/// row never reads as the whole cache.
QString cacheRowTitle(const QString& name, bool movesUnits, std::size_t unitsKept);

}  // namespace ZelkorPro
