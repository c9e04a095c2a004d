#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "BaseKit/ByteFormat.hpp"
#include "BaseKit/Sentence.hpp"

namespace DiskAnalyzerKit {

/// What an item may grow by between the confirmation of its move and the move itself and
/// still be the item confirmed: files in use keep changing (a log appended to, a cache
/// refilled), and two walks of the same folder rarely agree to the block. Beyond it the
/// move would take what nobody was shown, so the item stays. The larger of 1 MiB and a
/// tenth of the confirmed size.
inline constexpr std::int64_t growthToleranceFloor = std::int64_t(1) << 20;
inline constexpr std::int64_t growthToleranceShare = 10;

inline std::int64_t growthTolerance(std::int64_t confirmedBytes) {
    return std::max(growthToleranceFloor, confirmedBytes / growthToleranceShare);
}

/// Why an item confirmed at `confirmedBytes` and measured at `nowBytes` right before its
/// move stays; absent while it holds no more than the confirmation allows.
inline std::optional<BaseKit::Sentence> grownSinceConfirmed(std::int64_t confirmedBytes,
                                                            std::int64_t nowBytes) {
    if (nowBytes <= confirmedBytes || nowBytes - confirmedBytes <= growthTolerance(confirmedBytes))
        return std::nullopt;
    return BaseKit::Sentence{BaseKit::RunTimeText::marked("It holds %1 now, more than the %2 confirmed"),
                             {BaseKit::ByteFormat::size(nowBytes, BaseKit::ByteUnits::decimal),
                              BaseKit::ByteFormat::size(confirmedBytes, BaseKit::ByteUnits::decimal)}};
}

}  // namespace DiskAnalyzerKit
