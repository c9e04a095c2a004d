#pragma once

#include <FullCleanerKit/FullCleanModel.hpp>

#include <QString>

#include <cstdint>

namespace ZelkorPro {

/// A byte count as every storage screen writes it: the file count style of the Kits'
/// formattedSize, so a row and the total above it always read alike.
inline QString bytesText(std::int64_t bytes) {
    return QString::fromStdString(FullCleanerKit::fileByteCount(bytes));
}

}  // namespace ZelkorPro
