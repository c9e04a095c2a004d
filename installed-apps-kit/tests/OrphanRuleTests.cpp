#include <gtest/gtest.h>

#include "InstalledAppsKit/OrphanRule.hpp"

using namespace InstalledAppsKit;

// The one rule both the full cleaner and the orphan screen judge a folder's name by.
TEST(OrphanRule, NamesOfGoneApplicationsOnly) {
    InstalledSet installed;
    installed.copies.push_back({"org.example.Editor", InstalledCopy::Kind::flatpak, "/f/org.example.Editor", "/f/org.example.Editor"});
    installed.names = {"Paint Studio"};
    const OrphanRule rule(installed, {"Notes Pro"});
    const struct {
        const char* name;
        bool orphan;
        bool inFlatpakContainers = false;
    } cases[] = {
        {"com.example.gone", true},
        {"de.example.gone", true},  // any first part, not only the familiar ones
        {"org.my_tool.gone", true},  // Flatpak IDs may hold "_"
        {"org.example.Editor", false},
        {"org.example.Editor.Helper", false},  // below an installed identifier
        {"org.example.EditorPlus", true},      // only begins with one
        {"org.gnome.Weather", false},          // the desktop's own
        {"org.gnome.Weather", true, true},     // ...but Flatpak's folders hold only applications
        {"org.freedesktop.Platform", false},
        {"com.apple.finder", false},
        {"notes pro", false},  // an installed application's name in any case
        {"PAINT STUDIO", false},
        {"com.example", false},
        {"com..example.x", false},
        {"com.example.My App", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(rule.isOrphan(c.name, c.inFlatpakContainers), c.orphan) << c.name;
}
