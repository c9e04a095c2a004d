/*
 * Feeds captured and hand-written launchctl text to the parser, which handles two layouts: the
 * tab-separated job listing, read into a map from pid to label, and the "services = {" block, read
 * into an ordered list of entries. The choice of one owning label for a pid builds on the second
 * layout. Lines that do not fit are skipped without an error, so most cases state exactly what
 * counts as a pid or as a label.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "MonitorKit/LaunchdServiceParser.hpp"

using namespace MonitorKit;
namespace P = MonitorKit::LaunchdServiceParser;

namespace {

// The path is relative, so the tests must run from the folder that holds "fixtures". A file that
// cannot be opened is reported here, and the test goes on with an empty text.
std::string fixture(const std::string& name) {
    // Binary mode keeps bytes such as "\r" as they are on every platform.
    std::ifstream in("fixtures/launchctl/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(in.good() || in.eof()) << name;
    return text.str();
}

}  // namespace

TEST(LaunchdServiceParserTest, EmptyTextGivesNothing) {
    EXPECT_TRUE(P::labelsByPID("").empty());
    EXPECT_TRUE(P::serviceLabels("").empty());
    EXPECT_FALSE(P::owningLabel("", std::nullopt));
}

TEST(LaunchdServiceParserTest, JobListingFixture) {
    const auto labels = P::labelsByPID(fixture("list.txt"));
    const std::unordered_map<std::int32_t, std::string> expected{
        {412, "com.example.sync-agent.replaced"},  // a later line for the same pid wins
        {87, "com.example.indexer"},               // surrounding blanks in pid and label
        {93, "com.example.plus"},                  // leading "+"
        {122, "com.example.a\tcom.example.b"},     // later tabs stay in the label
        {700, "application.com.example.Editor.1234.5678"},
    };
    EXPECT_EQ(labels, expected);
}

TEST(LaunchdServiceParserTest, JobListingLines) {
    struct Case {
        const char* line;
        std::optional<std::pair<std::int32_t, const char*>> entry;
    };
    // A line needs a pid above zero, two tabs and a label that is not empty. The no-break space
    // before 42 is trimmed, but a trailing "\r" stays in the label. That literal is split because
    // a hex escape would otherwise swallow the digits of 42.
    const std::vector<Case> cases{
        {"PID\tStatus\tLabel", std::nullopt},
        {"-\t0\tcom.example.idle", std::nullopt},
        {"0\t0\tcom.example.zero", std::nullopt},
        {"12\t0\t\t", std::nullopt},          // two tabs and an empty label column
        {"12\tcom.example.x", std::nullopt},  // one tab only
        {"1 2\t0\tcom.example.x", std::nullopt},
        {"\xC2\xA0"
         "42\t0\tcom.example.nbsp\r",
         std::pair<std::int32_t, const char*>{42, "com.example.nbsp\r"}},
        {"2147483647\t0\tmax", std::pair<std::int32_t, const char*>{2147483647, "max"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto labels = P::labelsByPID(c.line);
        if (!c.entry) {
            EXPECT_TRUE(labels.empty());
            continue;
        }
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels.at(c.entry->first), c.entry->second);
    }
}

TEST(LaunchdServiceParserTest, ServicesBlockFixture) {
    const auto text = fixture("print-pid.txt");
    EXPECT_EQ(P::serviceEntries(text), (std::vector<P::ServiceEntry>{
                                           {812, ".hidden."},
                                           {812, "application.com.example.Editor.1234.5678"},
                                           {812, "com.example.Editor.helper"},
                                           {901, "com.example.other"},
                                           {std::nullopt, "com.example.nopid"},
                                       }));
    // ".hidden." comes first for this pid but has dots at its ends, so the next entry is chosen.
    EXPECT_EQ(P::owningLabel(text, 812), "application.com.example.Editor.1234.5678");
    EXPECT_EQ(P::owningLabel(text, 901), "com.example.other");
    EXPECT_EQ(P::owningLabel(text, 5), std::nullopt);
    // Without a pid the entries of every process are candidates, and the first well-formed label
    // wins.
    EXPECT_EQ(P::owningLabel(text, std::nullopt), "application.com.example.Editor.1234.5678");
}

TEST(LaunchdServiceParserTest, ServicesBlockShapes) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<P::ServiceEntry> entries;
    };
    // The block runs from the first "services = {" to the first "}" and gives nothing if either is
    // absent. In each line the last token is the label, unless it is a dash, a number or in
    // parentheses. A first token that is no pid above zero still leaves an entry, just without a
    // pid: "0 - a.b" keeps a.b, while "+7" counts as 7.
    const std::vector<Case> cases{
        {"no block", "services = [\n 1 - a.b\n]", {}},
        {"no closing brace", "services = {\n 1 - a.b\n", {}},
        {"first block only, up to the first brace",
         "services = {\n 3 - a.b\n}\n 4 - c.d\n}\nservices = {\n 5 - e.f\n}",
         {{3, "a.b"}}},
        {"last token not a label",
         "services = {\n 3 - -\n 4 - 17\n 5 - (x.y)\n 6 - +99999999999999999999\n}",
         {{6, "+99999999999999999999"}}},  // outside the 64-bit range: a label
        {"single token has no pid",
         "services = {\n\t  com.example.solo  \n}",
         {{std::nullopt, "com.example.solo"}}},
        {"pid must be above zero",
         "services = {\n0 - a.b\n-3 - c.d\nx - e.f\n+7 - g.h\n}",
         {{std::nullopt, "a.b"}, {std::nullopt, "c.d"}, {std::nullopt, "e.f"}, {7, "g.h"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(P::serviceEntries(c.text), c.entries);
    }
}

TEST(LaunchdServiceParserTest, OwningLabelPrefersAWellFormedDottedLabel) {
    const char* text =
        "services = {\n 9 - .leading\n 9 - trailing.\n 3 - other.job\n 9 - good.job\n 9 - plain\n}";
    // good.job is the fourth entry, but the first for pid 9 with a dot inside and none at either
    // end. other.job is well formed too and is passed over because of its pid.
    EXPECT_EQ(P::owningLabel(text, 9), "good.job");
    // With no well-formed label for the pid, the choice falls back to its first entry here instead
    // of giving nothing.
    EXPECT_EQ(P::owningLabel("services = {\n 9 - .a\n 9 - plain\n}", 9), ".a");
    EXPECT_EQ(P::owningLabel("services = {\n 0 - x.y\n 9 - plain\n}", 9),
              "plain");  // pid-less entries ignored
    // The same text as above with no pid asked for: now the entry whose pid was 0 takes part and
    // wins by its dotted label.
    EXPECT_EQ(P::owningLabel("services = {\n 0 - x.y\n 9 - plain\n}", std::nullopt), "x.y");
    // The plain list keeps the order of the block and includes labels that the owner choice would
    // pass over.
    EXPECT_EQ(P::serviceLabels(text),
              (std::vector<std::string>{".leading", "trailing.", "other.job", "good.job", "plain"}));
}
