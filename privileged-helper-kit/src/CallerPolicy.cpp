/*
 * Builds the code-signing requirement texts that tie the application and the helper to a bundle
 * identifier and a certificate team, and checks that a text has the form of a team identifier.
 * Both requirements join an anchor clause, an identifier clause and a team clause in that order.
 * The configured variants fill in the constants of HelperIdentity.
 */
#include "PrivilegedHelperKit/CallerPolicy.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

#include "PrivilegedHelperKit/HelperIdentity.hpp"

namespace PrivilegedHelperKit::CallerPolicy {

namespace {

constexpr std::string_view anchorClause = "anchor apple generic and ";
const std::string helperFixedClauses =
    std::string(anchorClause) + "identifier \"" + std::string(HelperIdentity::machServiceName) + "\" and ";

std::string identifierClause(std::string_view bundleID) {
    return "identifier \"" + std::string(bundleID) + "\" and ";
}

// Has no trailing "and", unlike the other clauses, so it must stay last in a requirement.
std::string teamClause(std::string_view teamID) {
    return "certificate leaf[subject.OU] = \"" + std::string(teamID) + "\"";
}

bool isNumberCharacter(UChar32 first) {
    return u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// An uppercase letter: the first scalar is a letter and the character is cased as
// uppercase (a single uppercase scalar, or a cluster that upper-cases to itself
// and lower-cases to something else).
bool isUppercaseLetter(const icu::UnicodeString& cluster) {
    UChar32 first = cluster.char32At(0);
    if ((U_GET_GC_MASK(first) & U_GC_L_MASK) == 0) return false;
    if (cluster.countChar32() == 1) return u_isUUppercase(first) != 0;
    icu::UnicodeString upper(cluster);
    icu::UnicodeString lower(cluster);
    upper.toUpper();
    lower.toLower();
    // A caseless letter with a combining mark also equals its upper-cased form; only the change
    // under lower-casing tells a capital from it.
    return upper == cluster && lower != cluster;
}

}  // namespace

std::string clientRequirement(std::string_view teamID, std::string_view clientBundleID) {
    return std::string(anchorClause) + identifierClause(clientBundleID) + teamClause(teamID);
}

std::string helperRequirement(std::string_view teamID) { return helperFixedClauses + teamClause(teamID); }

// Accepts exactly ten user-perceived characters, each an uppercase letter or a number. ICU's
// character iterator does the counting, so "E" followed by a combining accent is one character,
// not two.
bool isValidTeamID(std::string_view teamID) {
    // Invalid UTF-8 can never be a team identifier; ICU would silently replace it.
    {
        std::int32_t i = 0;
        const auto length = static_cast<std::int32_t>(teamID.size());
        while (i < length) {
            UChar32 c = 0;
            U8_NEXT(teamID.data(), i, length, c);
            // U8_NEXT moves `i` past the sequence and leaves a negative value in `c` when the
            // bytes are ill-formed.
            if (c < 0) return false;
        }
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(teamID.data(), static_cast<std::int32_t>(teamID.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !clusters) return false;
    clusters->setText(text);

    int count = 0;
    std::int32_t start = clusters->first();
    for (std::int32_t end = clusters->next(); end != icu::BreakIterator::DONE; start = end, end = clusters->next()) {
        ++count;
        // Stops at the eleventh character, so a long text is not walked to its end.
        if (count > 10) return false;
        icu::UnicodeString cluster(text, start, end - start);
        if (!isUppercaseLetter(cluster) && !isNumberCharacter(cluster.char32At(0))) return false;
    }
    // Shorter texts end here: nine valid characters, or none, are refused.
    return count == 10;
}

std::string configuredClientRequirement() {
    return clientRequirement(HelperIdentity::teamID, HelperIdentity::appBundleID);
}

std::string configuredHelperRequirement() { return helperRequirement(HelperIdentity::teamID); }

bool isConfigured() { return isValidTeamID(HelperIdentity::teamID); }

}  // namespace PrivilegedHelperKit::CallerPolicy
