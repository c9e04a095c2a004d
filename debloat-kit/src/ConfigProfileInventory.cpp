/*
 * Turns the raw configuration-profile listing into a sorted list of profiles and puts each profile
 * into a class by the words found in its text. Data flows from a provider's bytes through list()
 * into parse(), which walks the property list, builds one record per usable dictionary and sorts
 * the result. The class is not stored: it is worked out from identifier, organization and payload
 * types whenever it is asked for, and the sort depends on it. The command-backed provider at the
 * end supplies the bytes. A failure at any stage ends in an empty list, not an error.
 */
#include "DebloatKit/ConfigProfileInventory.hpp"

#include <plist/plist.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

#include "CommandKit/CommandRunner.hpp"

namespace DebloatKit {
namespace {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

// libplist hands out a string as a separately allocated copy, so the text is moved into a
// std::string and the copy freed here. A null node, as a missing dictionary key gives, and a node
// of another type both come back absent, which lets callers pass lookups straight in.
std::optional<std::string> stringValue(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    char* text = nullptr;
    plist_get_string_val(node, &text);
    if (!text) return std::nullopt;
    std::string result(text);
    std::free(text);
    return result;
}

// All or nothing: one element of another type disqualifies the whole array. An empty array passes.
bool isArrayOfDictionaries(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_ARRAY) return false;
    const auto count = plist_array_get_size(node);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (plist_get_node_type(plist_array_get_item(node, i)) != PLIST_DICT) return false;
    }
    return true;
}

// The identifier is the one required field; a dictionary without it yields no profile. A missing
// display name falls back to the identifier, so displayName is always set for the sort, while a
// missing organization stays absent.
std::optional<ConfigProfile> profileFrom(plist_t dict, ConfigProfile::InstallLevel level) {
    auto identifier = stringValue(plist_dict_get_item(dict, "ProfileIdentifier"));
    if (!identifier) return std::nullopt;
    ConfigProfile profile;
    profile.identifier = *identifier;
    profile.displayName = stringValue(plist_dict_get_item(dict, "ProfileDisplayName")).value_or(*identifier);
    profile.organization = stringValue(plist_dict_get_item(dict, "ProfileOrganization"));
    profile.installLevel = level;
    plist_t items = plist_dict_get_item(dict, "ProfileItems");
    // Items that are not a clean array of dictionaries leave payloadTypes empty but keep the
    // profile. An item without a text PayloadType is skipped on its own.
    if (isArrayOfDictionaries(items)) {
        const auto count = plist_array_get_size(items);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (auto type = stringValue(plist_dict_get_item(plist_array_get_item(items, i), "PayloadType"))) {
                profile.payloadTypes.push_back(std::move(*type));
            }
        }
    }
    return profile;
}

// Case-insensitive comparison in the user's collation (secondary strength: case is
// ignored, accents are not). Falls back to byte order when no collator can be made.
class NameOrder {
public:
    NameOrder() {
        UErrorCode status = U_ZERO_ERROR;
        // The C/POSIX locale maps to ICU's en_US_POSIX, whose tailoring orders by code
        // point and so puts every capital before every small letter; the root collation
        // is the neutral order there.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getName()) == "en_US_POSIX") locale = icu::Locale::getRoot();
        m_collator.reset(icu::Collator::createInstance(locale, status));
        // The failed collator is dropped so that less() sees null and uses byte order; setStrength
        // below must not run on it.
        if (U_FAILURE(status)) {
            m_collator.reset();
            return;
        }
        m_collator->setStrength(icu::Collator::SECONDARY);
    }
    // Names equal but for case are "not less" in both directions, so the stable sort leaves them
    // in listing order.
    bool less(const std::string& a, const std::string& b) const {
        if (!m_collator) return a < b;
        UErrorCode status = U_ZERO_ERROR;
        const auto order = m_collator->compareUTF8(a, b, status);
        if (U_FAILURE(status)) return a < b;
        return order == UCOL_LESS;
    }

private:
    // Null means that no collator could be made.
    std::unique_ptr<icu::Collator> m_collator;
};

}  // namespace

// Looks for words anywhere in the joined, lowered text, and the first group that matches decides.
// An identifier "com.example.mdm" with a payload type "com.apple.applicationaccess" matches both
// the first and the third group and is classed as mdm.
ConfigProfile::Classification ConfigProfile::classification() const {
    // The spaces keep the pieces apart: an identifier ending in "m" followed by an organization
    // starting with "dm" must not read as "mdm".
    std::string text = identifier + " " + organization.value_or("");
    for (const auto& type : payloadTypes) text += " " + type;
    // The words are ASCII, so ASCII lowering is all the match needs, whatever the locale.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    const auto containsAny = [&text](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(),
                           [&text](const char* word) { return text.find(word) != std::string::npos; });
    };
    // The order of these tests is the precedence between classes, so moving one changes the result
    // for profiles that match several groups. The words must stay lower case, because the text has
    // been lowered.
    if (containsAny({"mdm", "enroll"})) return Classification::mdm;
    if (containsAny({"generativeexperiences", "appleintelligence", "cloudsubscriptionfeatures", "analytics",
                     "telemetry"})) {
        return Classification::aiTelemetry;
    }
    if (containsAny({"applicationaccess", "restrictions"})) return Classification::restriction;
    if (containsAny({"xcode", "provisioning", "developer"})) return Classification::developer;
    return Classification::other;
}

std::string_view rawValue(ConfigProfile::InstallLevel level) {
    return level == ConfigProfile::InstallLevel::computer ? "computer" : "user";
}

std::string_view rawValue(ConfigProfile::Classification classification) {
    switch (classification) {
        case ConfigProfile::Classification::mdm: return "mdm";
        case ConfigProfile::Classification::aiTelemetry: return "aiTelemetry";
        case ConfigProfile::Classification::restriction: return "restriction";
        case ConfigProfile::Classification::developer: return "developer";
        case ConfigProfile::Classification::other: return "other";
    }
    return "other";
}

std::string_view displayName(ConfigProfile::Classification classification) {
    switch (classification) {
        case ConfigProfile::Classification::mdm: return "Device Management";
        case ConfigProfile::Classification::aiTelemetry: return "AI / Telemetry";
        case ConfigProfile::Classification::restriction: return "Restrictions";
        case ConfigProfile::Classification::developer: return "Developer";
        case ConfigProfile::Classification::other: return "Other";
    }
    return "Other";
}

namespace ConfigProfileInventory {

std::vector<ConfigProfile> parse(std::string_view data) {
    // The parser takes a 32-bit length, so longer input is refused here instead of being cut by
    // the cast below.
    if (data.empty() || data.size() > std::numeric_limits<std::uint32_t>::max()) return {};
    plist_t rootNode = nullptr;
    // rootNode stays null when the bytes cannot be parsed, and the check after it relies on that.
    // The owner taken right afterwards frees the tree on each way out.
    plist_from_memory(data.data(), static_cast<std::uint32_t>(data.size()), &rootNode);
    PlistPtr root(rootNode);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return {};

    std::vector<ConfigProfile> profiles;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(root.get(), &iter);
    if (!iter) return {};
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root.get(), iter, &key, &value);
        // A null value marks the end of the dictionary. The key is an allocated copy that has to
        // be freed on every round, while the value still belongs to the tree and must not be.
        if (!value) {
            std::free(key);
            break;
        }
        const std::string name = key ? key : "";
        std::free(key);
        // Top-level entries of another shape are passed over without giving up the rest of the
        // listing.
        if (!isArrayOfDictionaries(value)) continue;
        // Any key other than "_computerlevel" is taken as a user's list; the key itself is not
        // kept.
        const auto level =
            name == "_computerlevel" ? ConfigProfile::InstallLevel::computer : ConfigProfile::InstallLevel::user;
        const auto count = plist_array_get_size(value);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (auto profile = profileFrom(plist_array_get_item(value, i), level)) {
                profiles.push_back(std::move(*profile));
            }
        }
    }
    std::free(iter);

    // Built once for the whole sort, since making a collator is far dearer than comparing with it.
    const NameOrder names;
    // Class first, in the order the enumerators are declared, then display name. Reordering the
    // enumeration therefore reorders the list.
    std::stable_sort(profiles.begin(), profiles.end(), [&names](const ConfigProfile& a, const ConfigProfile& b) {
        const auto ka = a.classification();
        const auto kb = b.classification();
        if (ka != kb) return ka < kb;
        return names.less(a.displayName, b.displayName);
    });
    return profiles;
}

// An unobtainable listing and one without profiles look the same to the caller: both are empty.
std::vector<ConfigProfile> list(ProfilesListProvider& provider) {
    const auto data = provider.listXML();
    if (!data) return {};
    return parse(*data);
}

}  // namespace ConfigProfileInventory

CommandProfilesListProvider::CommandProfilesListProvider(std::string executable)
    : m_executable(std::move(executable)) {}

std::optional<std::string> CommandProfilesListProvider::listXML() {
    auto result =
        CommandKit::CommandRunner::run(m_executable, arguments(), timeout, outputLimit, std::nullopt, drainGrace);
    // Output of a run that did not succeed is discarded whole, so a partial listing never reaches
    // the parser.
    if (!result.succeeded()) return std::nullopt;
    return std::move(result.stdoutText);
}

std::optional<std::string> SystemProfilesListProvider::listXML() {
#if defined(__APPLE__)
    return CommandProfilesListProvider().listXML();
#else
    return std::nullopt;
#endif
}

}  // namespace DebloatKit
