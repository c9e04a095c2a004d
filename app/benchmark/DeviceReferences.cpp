/*
 * Keeps a fixed table of devices with their scores and answers lookups over it. The text lookup,
 * the machine lookup and the sorted view all read the one table built on first use and hand out
 * copies, so an entry has the same id in each of them. The machine lookup only fetches the
 * system's model text and leaves the search to the text lookup.
 */
#include "DeviceReferences.hpp"

#include "Platform/LinuxSysctl.hpp"

#include <algorithm>

namespace ZelkorPro {

DeviceReference::DeviceReference(std::string name, std::string chip, DeviceCategory category, int singleCore,
                                 int multiCore, int gpuScore)
    : id(QUuid::createUuid()),
      name(std::move(name)),
      chip(std::move(chip)),
      category(category),
      singleCore(singleCore),
      multiCore(multiCore),
      gpuScore(gpuScore) {}

std::string_view DeviceReference::categoryText(DeviceCategory category) {
    switch (category) {
    case DeviceCategory::iphone: return "iPhone";
    case DeviceCategory::ipad: return "iPad";
    case DeviceCategory::mac: return "Mac";
    case DeviceCategory::vision: return "Vision";
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

std::optional<DeviceReference::DeviceCategory> DeviceReference::categoryFrom(std::string_view text) {
    // Searching through categoryText keeps both directions in step, but a new category must be
    // added to this list too, or its text is not recognised.
    for (auto c : {DeviceCategory::iphone, DeviceCategory::ipad, DeviceCategory::mac, DeviceCategory::vision}) {
        if (categoryText(c) == text) return c;
    }
    return std::nullopt;
}

namespace DeviceReferences {

const std::vector<DeviceReference>& all() {
    using C = DeviceReference::DeviceCategory;
    // The order matters, because match returns the first hit. The ids are random, so they identify
    // an entry only within one process.
    static const std::vector<DeviceReference> table{
        {"iPhone 15", "A16 Bionic", C::iphone, 2550, 6400, 22800},
        {"iPhone 15 Pro", "A17 Pro", C::iphone, 2900, 7200, 27500},
        {"iPhone 16", "A18", C::iphone, 3100, 7600, 30200},
        {"iPhone 16 Pro", "A18 Pro @ 4.0 GHz", C::iphone, 3444, 8614, 32579},
        {"iPhone 16 Pro Max", "A18 Pro @ 4.0 GHz", C::iphone, 3427, 8524, 32517},
        {"iPhone 17", "A19 @ 4.3 GHz", C::iphone, 3624, 9231, 37102},
        {"iPhone Air", "A19 Pro @ 4.3 GHz", C::iphone, 3658, 9345, 37782},
        {"iPhone 17 Pro", "A19 Pro @ 4.3 GHz", C::iphone, 3776, 9791, 45512},
        {"iPhone 17 Pro Max", "A19 Pro @ 4.3 GHz", C::iphone, 3789, 9821, 45521},
        {"iPad Air M2", "M2", C::ipad, 2600, 9800, 30600},
        {"iPad Pro M4", "M4", C::ipad, 3800, 14500, 53500},
        {"MacBook Air", "M1", C::mac, 2380, 8500, 19800},
        {"MacBook Air", "M2", C::mac, 2600, 9800, 30600},
        {"MacBook Air", "M3", C::mac, 3100, 12100, 32400},
        {"MacBook Air", "M4", C::mac, 3800, 14500, 38200},
        {"MacBook Air", "M5", C::mac, 3500, 13500, 35000},
        {"MacBook Pro", "M3 Pro", C::mac, 3100, 15200, 42500},
        {"MacBook Pro", "M3 Max", C::mac, 3200, 21500, 73600},
        {"MacBook Pro", "M4 Pro", C::mac, 3900, 18500, 55200},
        {"MacBook Pro", "M4 Max", C::mac, 4000, 32000, 97500},
        {"MacBook Pro", "M5 Pro", C::mac, 4200, 20000, 60000},
        {"MacBook Pro", "M5 Max", C::mac, 4300, 35000, 105000},
        {"Mac Studio", "M2 Ultra", C::mac, 2800, 21400, 61800},
        {"Mac mini", "M4", C::mac, 3800, 14500, 38200},
        {"Vision Pro", "M2", C::vision, 2600, 9800, 30600},
    };
    return table;
}

std::optional<DeviceReference> match(std::string_view modelText) {
    // An empty text would be part of every name; it stands for no model at all.
    if (modelText.empty()) return std::nullopt;
    for (const DeviceReference& entry : all()) {
        // The entry must contain the text, not the reverse: "M4" yields the iPad Pro, which stands
        // before the Macs with that chip.
        if (entry.name.find(modelText) != std::string::npos || entry.chip.find(modelText) != std::string::npos) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<DeviceReference> currentDevice() {
    // A failed read is kept as well: the text is then empty and match answers none on each call.
    static const std::string model = Platform::LinuxSysctl().text("hw.model").value_or(std::string());
    return match(model);
}

std::vector<DeviceReference> sortedByMultiCore() {
    std::vector<DeviceReference> sorted = all();
    // Equal scores keep their table order: the three entries at 9800 stay iPad Air M2, MacBook Air
    // M2, Vision Pro.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DeviceReference& a, const DeviceReference& b) { return a.multiCore < b.multiCore; });
    return sorted;
}

}  // namespace DeviceReferences
}  // namespace ZelkorPro
