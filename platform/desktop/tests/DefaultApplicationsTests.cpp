/*
 * Checks that parseDefault returns the first application listed for a type under [Default
 * Applications], and nullopt when there is none.
 */
#include <gtest/gtest.h>

#include "Platform/DefaultApplications.hpp"

using Platform::DefaultApplications::parseDefault;

TEST(DefaultApplications, TheFirstDefaultOfTheType) {
    const std::string_view text =
        "[Added Associations]\ninode/directory=other.desktop;\n"
        "# a comment\n[Default Applications]\n"
        "text/plain=gedit.desktop\n"
        " inode/directory = ;org.gnome.Nautilus.desktop;nemo.desktop;\r\n"
        "[Removed Associations]\ninode/directory=org.gnome.Nautilus.desktop\n";
    // The line for this type has spaces, an empty first entry and a carriage return, and the type
    // also appears in two other groups.
    EXPECT_EQ(parseDefault(text, "inode/directory"), "org.gnome.Nautilus.desktop");
    EXPECT_EQ(parseDefault(text, "text/plain"), "gedit.desktop");
    EXPECT_EQ(parseDefault(text, "image/png"), std::nullopt);
    EXPECT_EQ(parseDefault("[Added Associations]\ninode/directory=x.desktop\n", "inode/directory"), std::nullopt);
    EXPECT_EQ(parseDefault("[Default Applications]\ninode/directory=\n", "inode/directory"), std::nullopt);
    EXPECT_EQ(parseDefault("", "inode/directory"), std::nullopt);
}
