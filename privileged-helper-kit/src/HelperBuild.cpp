/*
 * Identifies a build by the SHA-256 digest of its file, written as lowercase hex, and compares two
 * such digests to tell whether the daemon matches the shipped one.
 */
#include "PrivilegedHelperKit/HelperBuild.hpp"

#include <openssl/evp.h>

#include <memory>

#include "Platform/AtomicFile.hpp"

namespace PrivilegedHelperKit::HelperBuild {

std::optional<std::string> fileDigest(const std::filesystem::path& file) {
    auto bytes = Platform::readFile(file);
    if (!bytes) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(context.get(), bytes->data(), bytes->size()) == 1;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failure at any step gives no value, never a partial digest.
    if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA7 becomes "a7".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

// Without a shipped digest there is nothing to compare, so any reported digest passes; a daemon
// that reports none never does.
bool daemonIsCurrent(const std::optional<std::string>& reportedDigest, const std::optional<std::string>& shippedDigest) {
    if (!reportedDigest) return false;
    return !shippedDigest || *reportedDigest == *shippedDigest;
}

}  // namespace PrivilegedHelperKit::HelperBuild
