#pragma once

#include <QUuid>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ZelkorPro {

/// One reference device with its reference scores.
struct DeviceReference {
    enum class DeviceCategory { iphone, ipad, mac, vision };

    QUuid id;
    std::string name;
    std::string chip;
    DeviceCategory category = DeviceCategory::mac;
    int singleCore = 0;
    int multiCore = 0;
    int gpuScore = 0;

    /// A new entry with a fresh random id.
    DeviceReference(std::string name, std::string chip, DeviceCategory category, int singleCore, int multiCore,
                    int gpuScore);

    /// "iPhone", "iPad", "Mac", "Vision".
    static std::string_view categoryText(DeviceCategory category);
    /// Exact, case-sensitive inverse of `categoryText`.
    static std::optional<DeviceCategory> categoryFrom(std::string_view text);
};

/// The built-in table of reference devices and its two queries.
namespace DeviceReferences {

/// The 25 entries in table order, made once per process.
const std::vector<DeviceReference>& all();
/// The first entry, in table order, whose name or chip contains `modelText`; none when nothing
/// matches or the text is empty.
std::optional<DeviceReference> match(std::string_view modelText);
/// The entry of this machine (by its "hw.model" text, read once), or none.
std::optional<DeviceReference> currentDevice();
/// A copy of `all()` ordered by multi-core score, lowest first, stable.
std::vector<DeviceReference> sortedByMultiCore();

}  // namespace DeviceReferences
}  // namespace ZelkorPro
