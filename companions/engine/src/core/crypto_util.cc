#include "core/crypto_util.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/params.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>

#include "base/hex.h"
#include "core/core.h"

namespace qor {

namespace {

// Fetches from the default provider first; a name it lacks is fetched once
// more after the legacy provider is loaded, unless it already was when the
// first try began. The first try's errors are dropped when a second is made,
// so the queue holds what a single fetch with both providers leaves.
template <class Method, class FetchFn>
UniquePtr<Method> FetchWithLegacy(FetchFn fetch, const char* name) {
  const bool hadLegacy = LegacyProviderLoaded();
  ERR_set_mark();
  Method* method = fetch(DefaultProvidersContext(), name, nullptr);
  if (method == nullptr && !hadLegacy && LoadLegacyProvider()) {
    ERR_pop_to_mark();
    method = fetch(DefaultProvidersContext(), name, nullptr);
  } else {
    ERR_clear_last_mark();
  }
  return UniquePtr<Method>(method);
}

}  // namespace

UniquePtr<EVP_CIPHER> FetchCipher(const char* name) {
  return FetchWithLegacy<EVP_CIPHER>(EVP_CIPHER_fetch, name);
}

Expected<UniquePtr<EVP_CIPHER>> RequireCipher(const std::string& name) {
  UniquePtr<EVP_CIPHER> cipher = FetchCipher(name.c_str());
  if (!cipher) {
    return Fail(err::kCipherUnavailable,
                name +
                    " is not available (is the OpenSSL legacy provider "
                    "installed?)");
  }
  return cipher;
}

std::string NormaliseAlgorithmName(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Only these five characters are dropped; others, such as a dot, stay and will matter in a
    // comparison.
    if (c == '-' || c == '_' || c == '/' || c == ' ' || c == '\t') {
      continue;
    }
    // toupper is undefined for negative values, which a signed char holding a byte above 0x7F
    // would give, hence the detour through unsigned char.
    out.push_back(
        static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return out;
}

UniquePtr<EVP_MD> FetchDigest(const char* name) {
  return FetchWithLegacy<EVP_MD>(EVP_MD_fetch, name);
}

bool RunCipherInto(const EVP_CIPHER* cipher, ByteView key, ByteView iv,
                   const unsigned char* in, std::size_t size,
                   Direction direction, bool padding, unsigned char* out,
                   std::size_t* written) {
  // EVP takes the key as a bare pointer and reads the cipher's full key length from it, so a
  // shorter key would be read past its end. Accepting a null cipher here lets a failed FetchCipher
  // be passed straight in.
  if (cipher == nullptr ||
      key.size != static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher))) {
    return false;
  }
  const int ivLength = EVP_CIPHER_get_iv_length(cipher);
  // A cipher without an IV, such as one in ECB mode, ignores whatever `iv` holds; otherwise the
  // size must match exactly, for the same reason as the key.
  if (ivLength > 0 && iv.size != static_cast<std::size_t>(ivLength)) {
    return false;
  }
  UniquePtr<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
  const int enc = direction == Direction::kEncrypt ? 1 : 0;
  if (!ctx ||
      EVP_CipherInit_ex2(ctx.get(), cipher, key.data,
                         ivLength > 0 ? iv.data : nullptr, enc, nullptr) != 1) {
    return false;
  }
  // With padding off, a block cipher needs input that is a whole number of blocks, or the final
  // step below fails.
  EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);
  *written = 0;
  // EVP takes int lengths: feed large inputs in pieces. In place, each
  // piece's output starts where its input did (a block cipher holds back at
  // most one block, so the output never passes the input).
  constexpr std::size_t kPiece = 1u << 30;
  // An input of 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB. With size 0 the loop is skipped,
  // yet the final step still writes one full block when encrypting with padding.
  for (std::size_t pos = 0; pos < size; pos += kPiece) {
    const std::size_t n = std::min(kPiece, size - pos);
    int outl = 0;
    if (EVP_CipherUpdate(ctx.get(), out + *written, &outl, in + pos,
                         static_cast<int>(n)) != 1) {
      return false;
    }
    *written += static_cast<std::size_t>(outl);
  }
  int finl = 0;
  // Bad padding shows up only here, after earlier output has been written, so on false the
  // contents of `out` and *written must not be used.
  if (EVP_CipherFinal_ex(ctx.get(), out + *written, &finl) != 1) {
    return false;
  }
  *written += static_cast<std::size_t>(finl);
  return true;
}

template <class Container>
bool RunCipher(const EVP_CIPHER* cipher, ByteView key, ByteView iv, ByteView in,
               Direction direction, bool padding, Container& out) {
  // Padding can add up to one block: 16 bytes under AES become 32. The resize may move the
  // storage, so `in` must not be a view of `out`.
  out.resize(in.size + EVP_MAX_BLOCK_LENGTH);
  std::size_t written = 0;
  if (!RunCipherInto(cipher, key, iv, in.data, in.size, direction, padding,
                     out.data(), &written)) {
    return false;
  }
  // On failure this trim is not reached and `out` keeps its enlarged size.
  out.resize(written);
  return true;
}

// The template's body is visible only in this source file, so each container type used elsewhere
// needs an instantiation here or the program will not link.
template bool RunCipher<Bytes>(const EVP_CIPHER*, ByteView, ByteView, ByteView,
                               Direction, bool, Bytes&);
template bool RunCipher<SecureBytes>(const EVP_CIPHER*, ByteView, ByteView,
                                     ByteView, Direction, bool, SecureBytes&);

Expected<SecureBytes> Pbkdf1Sha1(std::string_view password, ByteView salt,
                                 uint64_t iterations) {
  // Zero is refused because the first hash below is computed in any case and already counts as one
  // iteration.
  if (iterations == 0 || iterations > kMaxKdfIterations) {
    return Fail(err::kKeyEncryptionUnsupported,
                "unsupported key derivation iteration count");
  }
  UniquePtr<EVP_MD> sha1 = FetchDigest("SHA1");
  UniquePtr<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
  SecureBytes t(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  if (!sha1 || !ctx ||
      EVP_DigestInit_ex2(ctx.get(), sha1.get(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), password.data(), password.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), salt.data, salt.size) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), t.data(), &len) != 1) {
    return Fail(err::kInternal, "SHA-1 is not available");
  }
  // Starts at 1 because T1 is already in `t`: a count of 1 skips the loop, a count of 1000 hashes
  // 999 more times. Each round hashes only the `len` bytes of the previous digest, not the whole
  // buffer.
  for (uint64_t i = 1; i < iterations; ++i) {
    if (EVP_Digest(t.data(), len, t.data(), &len, sha1.get(), nullptr) != 1) {
      return Fail(err::kInternal, "SHA-1 failed");
    }
  }
  // Cuts the buffer from EVP_MAX_MD_SIZE down to the digest's real length.
  t.resize(len);
  return t;
}

Expected<SecureBytes> Pbkdf2(std::string_view password, ByteView salt,
                             uint64_t iterations, const char* digest,
                             std::size_t length) {
  if (iterations == 0 || iterations > kMaxKdfIterations) {
    return Fail(err::kKeyEncryptionUnsupported,
                "unsupported key derivation iteration count");
  }
  UniquePtr<EVP_KDF> kdf(
      EVP_KDF_fetch(DefaultProvidersContext(), "PBKDF2", nullptr));
  UniquePtr<EVP_KDF_CTX> ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
  if (!ctx) {
    return Fail(err::kInternal, "PBKDF2 is not available");
  }
  uint64_t iter = iterations;
  // The caller's bounds apply, not those of a FIPS-style policy: old keys
  // use short salts.
  int noLowerBounds = 1;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(
          OSSL_KDF_PARAM_PASSWORD,
          const_cast<char*>(password.data()),  // NOLINT: read only
          password.size()),
      OSSL_PARAM_construct_octet_string(
          OSSL_KDF_PARAM_SALT,
          const_cast<unsigned char*>(salt.data),  // NOLINT: read only
          salt.size),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iter),
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST,
                                       const_cast<char*>(digest), 0),  // NOLINT
      OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &noLowerBounds),
      OSSL_PARAM_construct_end()};
  SecureBytes out(length);
  if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1) {
    return Fail(err::kKeyEncryptionUnsupported,
                "the key derivation parameters are not supported");
  }
  return out;
}

std::string Hex(ByteView bytes) {
  return wendrel::base::HexEncode(bytes.data, bytes.size);
}

}  // namespace qor
