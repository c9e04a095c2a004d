#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <memory>
#include <string>

namespace DedupKit {

/// SHA-256 through OpenSSL's EVP interface; lower-case hexadecimal digest.
class Sha256 {
public:
  Sha256() : m_ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free) { EVP_DigestInit_ex(m_ctx.get(), method(), nullptr); }
  void update(const void* data, std::size_t size) { EVP_DigestUpdate(m_ctx.get(), data, size); }
  /// A second digest that goes on from what this one has taken so far.
  Sha256 copy() const {
      Sha256 other;
      EVP_MD_CTX_copy_ex(other.m_ctx.get(), m_ctx.get());
      return other;
  }
  std::string hexDigest() {
      unsigned char digest[EVP_MAX_MD_SIZE];
      unsigned int length = 0;
      EVP_DigestFinal_ex(m_ctx.get(), digest, &length);
      return hexString(digest, length);
    }
    /// Each byte as two lower-case hexadecimal digits.
    static std::string hexString(const unsigned char* bytes, std::size_t size) {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string out(size * 2, '0');
        for (std::size_t i = 0; i < size; ++i) {
            out[2 * i] = kHex[bytes[i] >> 4];
            out[2 * i + 1] = kHex[bytes[i] & 15];
        }
        return out;
    }

private:
  // Named once per process: a digest named anew on every start takes the library's
  // global lock, which dozens of hashing threads then queue on.
  static const EVP_MD* method() {
      static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
      return fetched ? fetched : EVP_sha256();
  }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> m_ctx;
};

}  // namespace DedupKit
