/*
 * Checks a file reader that is asked for the same path again and again. Ordinary files must be
 * opened for each read, so changes in place, replacements and removals show at once, whereas
 * procfs files keep their descriptor and still deliver new content. The number readers work on the
 * same text and give no value unless the whole of it is one number in range.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/KeptFile.hpp"
#include "TempDir.hpp"

namespace {

void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Turns a failed read into "<absent>", so that a missing file and an empty one compare
// differently.
std::string text(Platform::KeptFile& file) {
    auto read = file.read();
    return read ? std::string(*read) : "<absent>";
}

}  // namespace

// A fixture file is opened for every read: whether rewritten in place, replaced by
// another file or taken away, each read tells what is there now.
TEST(KeptFileTest, FixtureFilesAreReadAfreshEveryTime) {
    PlatformTest::TempDir dir;
    const auto path = dir / "mm_stat";
    write(path, "1 2 3\n");
    Platform::KeptFile file(path.string());
    EXPECT_EQ(text(file), "1 2 3\n");
    EXPECT_FALSE(file.isKept());

    write(path, "4 5 6\n");
    EXPECT_EQ(text(file), "4 5 6\n");
    write(dir / "next", "7\n");
    // rename puts a different file under the same path, so a descriptor kept from the earlier
    // reads would still show "4 5 6".
    std::filesystem::rename(dir / "next", path);
    EXPECT_EQ(text(file), "7\n") << "a replaced file is the new one, never the unlinked old one";
    EXPECT_EQ(file.readUnsigned(), 7u);

    // 12305 bytes: three full blocks of 4096 and a remainder, so the text does not end on a block
    // boundary.
    const std::string longText(3 * 4096 + 17, 'x');  // beyond the first buffer
    write(path, longText);
    EXPECT_EQ(text(file), longText);
    write(path, "short\n");
    EXPECT_EQ(text(file), "short\n") << "a shorter text after a longer one leaves nothing of it behind";

    std::filesystem::remove(path);
    EXPECT_EQ(text(file), "<absent>");
    EXPECT_FALSE(Platform::KeptFile().read()) << "no path, no text";
}

TEST(KeptFileTest, NumbersAcceptOnlyOneNumberWithBlanksAround) {
    PlatformTest::TempDir dir;
    const auto path = dir / "value";
    // The reader is made before the file exists; that works because the path is opened at each
    // read.
    Platform::KeptFile file(path.string());
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"42\n", 42}, {"  -7 \n", -7}, {"", std::nullopt}, {"\n", std::nullopt}, {"12 kB\n", std::nullopt},
        {"3x", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    // The twenty nines exceed the signed 64-bit maximum of 9223372036854775807 and must give no
    // value rather than a clamped one.
    for (const auto& [content, expected] : cases) {
        write(path, content);
        EXPECT_EQ(file.readSigned(), expected) << '"' << content << '"';
    }
    write(path, "-1\n");
    // A negative number is refused, not wrapped round to a huge unsigned one.
    EXPECT_FALSE(file.readUnsigned());
}

// On procfs the descriptor stays open and every read is generated afresh: rchar of
// /proc/self/io grows with each read of the file itself.
TEST(KeptFileTest, ProcfsFilesStayOpenAndAreGeneratedAgain) {
    Platform::KeptFile io("/proc/self/io");
    auto rchar = [&]() -> std::optional<std::uint64_t> {
        auto content = io.read();
        if (!content) return std::nullopt;
        const auto at = content->find("rchar: ");
        if (at == std::string_view::npos) return std::nullopt;
        // "rchar: " has 7 characters. For "rchar: 1234" at position 0 the line break is at 11, so
        // 11 - 0 - 7 = 4 characters are taken.
        return std::stoull(std::string(content->substr(at + 7, content->find('\n', at) - at - 7)));
    };
    const auto first = rchar();
    if (!first) GTEST_SKIP() << "/proc/self/io is not readable here";
    EXPECT_TRUE(io.isKept());
    const auto second = rchar();
    ASSERT_TRUE(second);
    EXPECT_GT(*second, *first);
    EXPECT_TRUE(io.isKept());

    Platform::KeptFile stat("/proc/stat");
    auto whole = stat.read();
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->starts_with("cpu "));
    // The btime line comes after the per-processor lines and the interrupt counters, whose length
    // grows with the machine.
    EXPECT_NE(whole->find("\nbtime "), std::string_view::npos) << "the whole file, past the first buffer if need be";
}
