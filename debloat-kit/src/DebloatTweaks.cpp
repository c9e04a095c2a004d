/*
 * Holds the fixed catalogue of settings that can be applied, along with the names of its
 * categories and a hash for its entries. The list is built once, and the category filter, the
 * lookup and the count all read that one list. The engine uses the lookup as its gate: a domain
 * and key not found here is neither applied nor restored, so adding an entry also widens what a
 * journal file may change back.
 */
#include "DebloatKit/DebloatTweaks.hpp"

namespace DebloatKit {

std::string_view rawValue(DebloatTweak::Category category) {
    switch (category) {
        case DebloatTweak::Category::analytics: return "analytics";
        case DebloatTweak::Category::advertising: return "advertising";
        case DebloatTweak::Category::nagPopups: return "nagPopups";
        case DebloatTweak::Category::backgroundUpdaters: return "backgroundUpdaters";
        case DebloatTweak::Category::appleIntelligence: return "appleIntelligence";
    }
    // Reached only for a value outside the enumeration; the switch covers each named category.
    return "";
}

std::string_view displayName(DebloatTweak::Category category) {
    switch (category) {
        case DebloatTweak::Category::analytics: return "Analytics & Diagnostics";
        case DebloatTweak::Category::advertising: return "Advertising";
        case DebloatTweak::Category::nagPopups: return "Nag Popups";
        case DebloatTweak::Category::backgroundUpdaters: return "Background Updaters";
        case DebloatTweak::Category::appleIntelligence: return "Apple Intelligence";
    }
    return "";
}

namespace DebloatTweaks {

const std::vector<DebloatTweak>& all() {
    using C = DebloatTweak::Category;
    // Built on the first call, with initialization that is thread-safe in C++, and never changed
    // afterwards, so references and pointers into it stay valid while the program runs. The fields
    // are given by position: title, detail, domain, key, applied value, category. Applied values
    // are text even for numbers and switches, and holdsAppliedValue reads them according to the
    // stored type.
    static const std::vector<DebloatTweak> catalogue{
        {"Disable crash/diagnostic submission", "Stop automatic submission of diagnostic data to Apple",
         "com.apple.CrashReporter", "DialogType", "none", C::analytics},
        {"Opt out of Siri analytics", "Disable Siri & dictation data sharing", "com.apple.assistant.support",
         "Siri Data Sharing Opt-In Status", "2", C::analytics},
        {"Limit ad tracking", "Disable personalized Apple advertising identifier", "com.apple.AdLib",
         "allowApplePersonalizedAdvertising", "0", C::advertising},
        {"Disable ad targeting in App Store", "Turn off personalized recommendations tracking", "com.apple.AdLib",
         "forceLimitAdTracking", "1", C::advertising},
        {"Stop iCloud sign-in nag", "Suppress the repeated 'finish setting up' prompt",
         "com.apple.coreservices.uiagent", "CSUIHasSafariBeenLaunchedOnNewSystemPreferenceVersion", "1",
         C::nagPopups},
        {"Disable Apple Pay setup nag", "Suppress the Wallet/Apple Pay onboarding prompt", "com.apple.commerce",
         "WalletNagDisabled", "1", C::nagPopups},
        {"Disable Google Software Update", "Stop GoogleSoftwareUpdate background checks",
         "com.google.Keystone.Agent", "checkInterval", "0", C::backgroundUpdaters},
        {"Disable Microsoft AutoUpdate daemon", "Stop Microsoft background update checks",
         "com.microsoft.autoupdate2", "HowToCheck", "Manual", C::backgroundUpdaters},
        {"Disable Adobe background updater", "Stop Adobe Updater background checks", "com.adobe.ARM", "SelfUpdate",
         "0", C::backgroundUpdaters},
        {"Disable Apple Intelligence suggestions", "Turn off on-device generative suggestions surface",
         "com.apple.CloudSubscriptionFeatures.optIn", "device", "0", C::appleIntelligence},
    };
    return catalogue;
}

// Returns copies in catalogue order, and an empty list for a category without entries.
std::vector<DebloatTweak> tweaks(DebloatTweak::Category category) {
    std::vector<DebloatTweak> result;
    for (const auto& tweak : all()) {
        if (tweak.category == category) result.push_back(tweak);
    }
    return result;
}

// Both parts must match exactly, case included. The domain alone is not enough: "com.apple.AdLib"
// appears in two entries with different keys. The pointer refers to the shared catalogue and must
// not be deleted; null means the setting is not in it.
const DebloatTweak* find(std::string_view domain, std::string_view key) {
    for (const auto& tweak : all()) {
        if (tweak.domain == domain && tweak.key == key) return &tweak;
    }
    return nullptr;
}

}  // namespace DebloatTweaks

std::size_t tweakCount() { return DebloatTweaks::all().size(); }

}  // namespace DebloatKit

// Tweaks that compare equal must hash alike, so each field mixed in here also has to take part in
// equality.
std::size_t std::hash<DebloatKit::DebloatTweak>::operator()(const DebloatKit::DebloatTweak& tweak) const noexcept {
    std::size_t seed = 0;
    // The running seed feeds into each step, so the order of the fields counts and two equal texts
    // do not cancel out as they would under a plain XOR. The arithmetic is unsigned, so overflow
    // simply wraps.
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    const std::hash<std::string> text;
    mix(text(tweak.title));
    mix(text(tweak.detail));
    mix(text(tweak.domain));
    mix(text(tweak.key));
    mix(text(tweak.appliedValue));
    mix(static_cast<std::size_t>(tweak.category));
    return seed;
}
