/*
 * Checks how a profile listing becomes a sorted list of classified ConfigProfile values. Text goes
 * straight to ConfigProfileInventory::parse, or through list with a CannedProvider where the
 * source may have nothing to give. Small listings are assembled by plist and profileDict, and the
 * larger one is read from the fixtures folder in XML and binary form. The last test starts real
 * commands to see which runs count as a listing.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "DebloatKit/ConfigProfileInventory.hpp"
#include "Platform/AtomicFile.hpp"

using namespace DebloatKit;
using Level = ConfigProfile::InstallLevel;
using Kind = ConfigProfile::Classification;

namespace {

// The path is relative, so the tests must run from the folder that holds fixtures. A file that
// can't be read becomes an empty string, which the caller has to check.
std::string fixture(const std::string& name) {
    return Platform::readFile(std::filesystem::path("fixtures") / name).value_or("");
}

// Feeds list a fixed answer without starting a command. An empty optional means no listing at all,
// which differs from an empty text.
class CannedProvider final : public ProfilesListProvider {
public:
    explicit CannedProvider(std::optional<std::string> data) : m_data(std::move(data)) {}
    std::optional<std::string> listXML() override { return m_data; }

private:
    std::optional<std::string> m_data;
};

// The body is inserted without escaping, which lets a test pass broken markup on purpose.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

std::string profileDict(const std::string& identifier, const std::string& extra = "") {
    return "<dict><key>ProfileIdentifier</key><string>" + identifier + "</string>" + extra + "</dict>";
}

}  // namespace

TEST(ConfigProfileInventory, ParsesXmlAndBinaryListingsAlike) {
    // The order is part of the expectation: kind comes first, then name regardless of case. Alpha
    // limits precedes bravo limits, while Developer tools comes last because its kind is other,
    // although D sorts before Q.
    const std::vector<ConfigProfile> expected{
        {"com.example.vendor.MDM.root", "com.example.vendor.MDM.root", std::nullopt, Level::computer, {}},
        {"com.example.quiet", "Quiet", "Vendor TELEMETRY Office", Level::user, {}},
        {"com.example.user.limits", "Alpha limits", std::nullopt, Level::user, {"com.apple.Restrictions"}},
        {"com.example.restrict", "bravo limits", std::nullopt, Level::computer,
         {"com.apple.applicationaccess", "com.apple.dock"}},
        {"com.example.plain", "Developer tools in the name only", "Example Corp", Level::computer, {}},
    };
    const auto xml = fixture("profiles.xml");
    const auto binary = fixture("profiles.bplist");
    ASSERT_FALSE(xml.empty());
    // Makes sure this fixture really is a binary plist, otherwise the second comparison would not
    // exercise that format.
    ASSERT_EQ(binary.rfind("bplist00", 0), 0u);
    EXPECT_EQ(ConfigProfileInventory::parse(xml), expected);
    EXPECT_EQ(ConfigProfileInventory::parse(binary), expected);

    const std::vector<Kind> kinds{Kind::mdm, Kind::aiTelemetry, Kind::restriction, Kind::restriction, Kind::other};
    for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(expected[i].classification(), kinds[i]) << i;
}

TEST(ConfigProfileInventory, ClassificationRulesInOrder) {
    auto profile = [](std::string identifier, std::optional<std::string> organization,
                      std::vector<std::string> payloads, std::string name = "Name") {
        return ConfigProfile{std::move(identifier), std::move(name), std::move(organization), Level::user,
                             std::move(payloads)};
    };
    // Rows that could match two rules fix their precedence: an enroll identifier wins over a
    // restriction payload, and analyticsmdm counts as mdm. The last row puts telling words only in
    // the display name and stays other, so the name plays no part.
    const std::vector<std::pair<ConfigProfile, Kind>> cases{
        {profile("com.corp.enroll", std::nullopt, {"com.apple.applicationaccess"}), Kind::mdm},
        {profile("com.corp.x", std::nullopt, {"com.apple.applicationaccess"}), Kind::restriction},
        {profile("com.corp.x", "AppleIntelligence Team", {}), Kind::aiTelemetry},
        {profile("com.corp.x", std::nullopt, {"com.apple.CloudSubscriptionFeatures"}), Kind::aiTelemetry},
        {profile("com.corp.analyticsmdm", std::nullopt, {}), Kind::mdm},
        {profile("com.corp.xcodeprefs", std::nullopt, {}), Kind::developer},
        {profile("com.corp.x", std::nullopt, {"com.apple.provisioning"}), Kind::developer},
        {profile("com.corp.x", std::nullopt, {}, "MDM telemetry developer"), Kind::other},
    };
    for (const auto& [p, kind] : cases) EXPECT_EQ(p.classification(), kind) << p.identifier;
    EXPECT_EQ(displayName(Kind::aiTelemetry), "AI / Telemetry");
    EXPECT_EQ(rawValue(Kind::restriction), "restriction");
    EXPECT_EQ(rawValue(Level::computer), "computer");
}

TEST(ConfigProfileInventory, InstallLevelFollowsTheTopLevelKey) {
    const auto one = profileDict("com.example.mdm");
    // The key _computerlevel marks computer profiles, while another key, such as the user name
    // below, gives the user level.
    auto computer = ConfigProfileInventory::parse(plist("<dict><key>_computerlevel</key><array>" + one + "</array></dict>"));
    auto user = ConfigProfileInventory::parse(plist("<dict><key>bob</key><array>" + one + "</array></dict>"));
    // These stop the test before the indexing below could run past an empty result.
    ASSERT_EQ(computer.size(), 1u);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(computer[0].installLevel, Level::computer);
    EXPECT_EQ(user[0].installLevel, Level::user);
    // The entry has no ProfileDisplayName, so the identifier stands in for it.
    EXPECT_EQ(computer[0].displayName, "com.example.mdm");
    EXPECT_EQ(computer[0].classification(), Kind::mdm);
}

TEST(ConfigProfileInventory, SortIsCaseInsensitiveAndStable) {
    const auto named = [](const std::string& id, const std::string& name) {
        return profileDict(id, "<key>ProfileDisplayName</key><string>" + name + "</string>");
    };
    const auto profiles = ConfigProfileInventory::parse(
        plist("<dict><key>u</key><array>" + named("p1", "b") + named("p2", "A") + named("p3", "B") +
              named("p4", "a") + named("x.telemetry", "a first?") + "</array></dict>"));
    std::vector<std::string> order;
    for (const auto& p : profiles) order.push_back(p.identifier);
    // By name alone x.telemetry would follow p2 and p4, but its kind puts it first. A and a
    // compare equal, as do b and B, so each pair keeps its input order: p2 before p4, p1 before
    // p3.
    EXPECT_EQ(order, (std::vector<std::string>{"x.telemetry", "p2", "p4", "p1", "p3"}));
}

TEST(ConfigProfileInventory, UnreadableListingsGiveNothing) {
    // The inputs fail at different depths: no data, text that is no plist, a binary header with a
    // broken body, a root that is not a dictionary, a value that is not an array, an identifier
    // that is not a string, and unclosed tags.
    const std::vector<std::optional<std::string>> inputs{
        std::nullopt,
        std::string(),
        std::string("profiles: command not found"),
        std::string("bplist00\x01\x02"),
        plist("<array><string>x</string></array>"),
        plist("<dict><key>u</key><string>x</string></dict>"),
        plist("<dict><key>u</key><array><dict><key>ProfileIdentifier</key><integer>1</integer></dict></array></dict>"),
        plist("<dict><key>u</key><array><dict>"),
    };
    for (const auto& input : inputs) {
        CannedProvider provider(input);
        EXPECT_TRUE(ConfigProfileInventory::list(provider).empty()) << input.value_or("<absent>");
    }
#if !defined(__APPLE__)
    // Compiled only off Apple platforms, where the system provider has no listing to offer.
    SystemProfilesListProvider system;
    EXPECT_FALSE(system.listXML());
#endif
    EXPECT_EQ(CommandProfilesListProvider::arguments(), (std::vector<std::string>{"-L", "-o", "stdout-xml"}));
}

TEST(ConfigProfileInventory, ToolOutputIsTakenOnlyFromASuccessfulRun) {
    // A program that can't be started gives an empty optional, the same result as one that exits
    // with failure.
    CommandProfilesListProvider missing("/nonexistent/profiles");
    EXPECT_FALSE(missing.listXML());
    CommandProfilesListProvider failing("/bin/false");
    EXPECT_FALSE(failing.listXML());
    CommandProfilesListProvider printing("/bin/echo");
    // echo prints its arguments, so this one comparison shows that they are passed in order and
    // that the output comes back unchanged, final newline included.
    EXPECT_EQ(printing.listXML(), std::optional<std::string>("-L -o stdout-xml\n"));
}
