// Sensor names come from driver text: what reaches the screen is one plain line of
// bounded length, whatever bytes the driver put in its name or label file.
#include <gtest/gtest.h>

#include <string>

#include "Platform/SensorLabel.hpp"

using Platform::hwmonReadingName;
using Platform::sensorLabel;

namespace {

// Counts UTF-8 characters rather than bytes by skipping continuation bytes, whose top two bits are
// 10. The ellipsis E2 80 A6 thus adds 1: E2 is counted, 80 and A6 are not.
std::size_t characters(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

}  // namespace

TEST(SensorLabel, DriverTextBecomesOnePlainLine) {
    struct Case {
        const char* name;
        std::string raw;
        std::string expected;
    };
    // Literals are split after some hex escapes because an escape swallows every hex digit that
    // follows: "\x01b" would be one escape, not a control byte and a b. Text with a NUL inside
    // needs its length spelled out, since a plain C string would end at "SYS". Each invalid byte
    // gives its own U+FFFD, so FF C0 AF becomes three.
    const std::vector<Case> cases{
        {"plain", "Package id 0", "Package id 0"},
        {"trimmed, inner runs and line breaks collapsed", "  CPU\n\n Fan\t\t2 \r\n", "CPU Fan 2"},
        {"markup stays text", "<b>hot</b> & <img src=x>", "<b>hot</b> & <img src=x>"},
        {"control characters", std::string("a\x01" "b\x1b[31mc\x7f" "d", 11), "a b [31mc d"},
        {"NUL inside", std::string("SYS\0TIN", 7), "SYS TIN"},
        {"C1 controls and line separators", "x\xC2\x85y\xE2\x80\xA8z\xE2\x80\xA9w", "x y z w"},
        {"bidirectional overrides and zero-width characters dropped",
         "\xE2\x80\xAE" "evil\xE2\x80\xAC\xE2\x80\x8B" "name\xEF\xBB\xBF", "evilname"},
        {"invalid UTF-8 replaced", "T\xFF\xC0\xAF" "x", "T\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},
        {"non-Latin text kept", "\xE6\xB8\xA9\xE5\xBA\xA6 \xC2\xB0" "C", "\xE6\xB8\xA9\xE5\xBA\xA6 \xC2\xB0" "C"},
        {"only white space", " \n\t ", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(sensorLabel(c.raw), c.expected) << c.name;
}

TEST(SensorLabel, LongTextIsCutOnCharactersWithAnEllipsis) {
    EXPECT_EQ(sensorLabel(std::string(48, 'a')), std::string(48, 'a')) << "exactly the limit stays whole";
    // The ellipsis counts towards the limit of 48: 49 letters come back as 47 and the ellipsis.
    const std::string cut = sensorLabel(std::string(49, 'a'));
    EXPECT_EQ(cut, std::string(47, 'a') + "\xE2\x80\xA6");
    // Three-byte characters: the cut never splits one.
    std::string wide;
    // 60 characters make 180 bytes; 48 characters must remain, so a limit counted in bytes would
    // fail here.
    for (int i = 0; i < 60; ++i) wide += "\xE6\xB8\xA9";
    const std::string wideCut = sensorLabel(wide);
    EXPECT_EQ(characters(wideCut), 48u);
    EXPECT_EQ(wideCut, sensorLabel(wideCut)) << "a cleaned label stays as it is";
    EXPECT_EQ(sensorLabel("abcd efgh", 6), "abcd\xE2\x80\xA6") << "no blank before the ellipsis";
    // Line breaks become blanks before the cut: "a b c d e f g" at limit 4 keeps three characters,
    // "a b", and the ellipsis.
    EXPECT_EQ(sensorLabel("a\nb\nc\nd\ne\nf\ng", 4), "a b\xE2\x80\xA6");
    // A flood of line breaks and controls counts for nothing before the cut.
    EXPECT_EQ(sensorLabel(std::string(10000, '\n') + "SYSTIN"), "SYSTIN");
}

TEST(SensorLabel, HwmonReadingNames) {
    struct Case {
        const char* chip;
        const char* folder;
        std::string label;
        const char* input;
        std::string expected;
    };
    // An empty chip name falls back to the folder, and a label that is blank after cleaning falls
    // back to the input name. The limit holds for the joined text: 8 for "thinkpad", 3 for the
    // separator, 36 x and the ellipsis make 48.
    const std::vector<Case> cases{
        {"coretemp", "hwmon2", "Package id 0", "temp1", "coretemp \xC2\xB7 Package id 0"},
        {"nvme", "hwmon3", "Composite", "temp1", "nvme \xC2\xB7 Composite"},
        {"acpitz", "hwmon0", "", "temp1", "acpitz \xC2\xB7 temp1"},
        {"nct6775", "hwmon4", " \n ", "temp7", "nct6775 \xC2\xB7 temp7"},
        {"", "hwmon9", "SYSTIN", "temp1", "hwmon9 \xC2\xB7 SYSTIN"},
        {"evil<i>\n", "hwmon5", "CPU\n<b>hot</b>\r\n", "temp1", "evil<i> \xC2\xB7 CPU <b>hot</b>"},
        {"thinkpad", "hwmon1", std::string(200, 'x'), "fan1",
         "thinkpad \xC2\xB7 " + std::string(36, 'x') + "\xE2\x80\xA6"},
    };
    for (const Case& c : cases) EXPECT_EQ(hwmonReadingName(c.chip, c.folder, c.label, c.input), c.expected) << c.folder;
}
