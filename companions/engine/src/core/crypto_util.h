// Small building blocks over the Engine's library context: fetching
// algorithms, running a cipher over a buffer, password-based key derivation.
#ifndef QOR_ENGINE_CRYPTO_UTIL_H_
#define QOR_ENGINE_CRYPTO_UTIL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/expected.h"
#include "core/ossl_ptr.h"

namespace qor {

// Null when the context lacks the algorithm.
UniquePtr<EVP_CIPHER> FetchCipher(const char* name);
UniquePtr<EVP_MD> FetchDigest(const char* name);

// The cipher, or kCipherUnavailable naming it (SEED and single DES come
// from OpenSSL's legacy provider, which a system may lack).
Expected<UniquePtr<EVP_CIPHER>> RequireCipher(const std::string& name);

// An algorithm name as callers write it, made comparable: upper case,
// without "-", "_", "/", blanks and tabs ("sha-256/RSA" is "SHA256RSA").
std::string NormaliseAlgorithmName(std::string_view text);

enum class Direction { kEncrypt, kDecrypt };

// Runs `cipher` over `in` in one pass into `out`. With `padding`, PKCS #7
// padding is added or checked. False when the key or IV does not fit the
// cipher, or when decryption finds bad padding or a partial block.
// The same over `size` bytes at `in`, written to `out`, which has room for
// size + EVP_MAX_BLOCK_LENGTH bytes and may be `in` itself (in place: no
// second buffer for megabytes of data). *written receives the length.
bool RunCipherInto(const EVP_CIPHER* cipher, ByteView key, ByteView iv,
                   const unsigned char* in, std::size_t size,
                   Direction direction, bool padding, unsigned char* out,
                   std::size_t* written);

template <class Container>
bool RunCipher(const EVP_CIPHER* cipher, ByteView key, ByteView iv, ByteView in,
               Direction direction, bool padding, Container& out);

// Iteration counts above this are refused: a crafted key file could
// otherwise keep the Engine busy for hours.
inline constexpr uint64_t kMaxKdfIterations = 10'000'000;

// PBKDF1 of PKCS #5 with SHA-1: T1 = SHA1(password || salt),
// Ti = SHA1(Ti-1), the result is the 20 bytes of T(iterations).
Expected<SecureBytes> Pbkdf1Sha1(std::string_view password, ByteView salt,
                                 uint64_t iterations);

// PBKDF2 with HMAC over `digest` ("SHA1", "SHA256", ...).
Expected<SecureBytes> Pbkdf2(std::string_view password, ByteView salt,
                             uint64_t iterations, const char* digest,
                             std::size_t length);

// Lower-case hexadecimal, no separators.
std::string Hex(ByteView bytes);

}  // namespace qor

#endif  // QOR_ENGINE_CRYPTO_UTIL_H_
