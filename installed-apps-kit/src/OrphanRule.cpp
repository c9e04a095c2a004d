/*
 * Decides whether a leftover's name belongs to nothing installed. The constructors gather the
 * installed identifiers as they are and the application names in lowercase; isOrphan() first
 * discards names that are not reverse-DNS or that belong to the system or desktop, then looks for
 * an owner in both sets. Any doubt along the way makes the answer false.
 */
#include "InstalledAppsKit/OrphanRule.hpp"

#include <algorithm>
#include <cctype>

namespace InstalledAppsKit {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

// Needs at least three non-empty parts: "org.example.Tool" passes, "example.Tool" does not.
bool isReverseDNSIdentifier(std::string_view id, bool allowUnderscore) {
    if (id.empty() || id.size() > 255) return false;
    int parts = 0;
    std::size_t start = 0;
    // The bound includes id.size() so that a trailing dot is caught: after "a.b.c." start equals
    // the size, the last part is empty and the name is rejected.
    while (start <= id.size()) {
        const std::size_t dot = std::min(id.find('.', start), id.size());
        if (dot == start) return false;
        for (char c : id.substr(start, dot - start))
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || (allowUnderscore && c == '_')))
                return false;
        ++parts;
        start = dot + 1;
    }
    return parts >= 3;
}

bool isSystemLeftoverName(std::string_view name) {
    for (std::string_view prefix : {"com.apple.", "Apple", "System"})
        if (startsWith(name, prefix)) return true;
    for (std::string_view exact : {"CloudDocs", "Quick Look", "AddressBook", "CallHistory"})
        if (name == exact) return true;
    return false;
}

bool isDesktopComponentName(std::string_view name) {
    for (std::string_view prefix : {"org.freedesktop.", "org.gnome.", "org.kde.", "io.elementary.", "org.xfce."})
        if (startsWith(name, prefix)) return true;
    return false;
}

OrphanRule::OrphanRule(const InstalledSet& installed, const std::set<std::string>& appNames)
    : m_ids(installed.ids()) {
    for (const std::string& name : appNames) m_names.insert(lowered(name));
    for (const std::string& name : installed.names) m_names.insert(lowered(name));
}

OrphanRule::OrphanRule(std::set<std::string> installedIDs, const std::set<std::string>& appNames)
    : m_ids(std::move(installedIDs)) {
    for (const std::string& name : appNames) m_names.insert(lowered(name));
}

// The identifier test is case-sensitive and the name test is not. With "com.example.app"
// installed, "com.example.app.helper" is claimed by it, but "com.example.apple" is not, since the
// character after the identifier must be a dot.
bool OrphanRule::isOrphan(std::string_view name, bool inFlatpakContainers) const {
    if (!isReverseDNSIdentifier(name, true) || isSystemLeftoverName(name)) return false;
    // Flatpak's per-application folders hold only applications, the desktop's own too.
    if (!inFlatpakContainers && isDesktopComponentName(name)) return false;
    if (m_ids.count(std::string(name))) return false;
    // A name below an installed identifier is that application's helper's.
    for (const std::string& id : m_ids)
        if (name.size() > id.size() && startsWith(name, id) && name[id.size()] == '.') return false;
    return !m_names.count(lowered(name));
}

}  // namespace InstalledAppsKit
