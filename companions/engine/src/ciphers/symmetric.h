// The symmetric ciphers of ordinals 205 and 206.
#ifndef QOR_ENGINE_SYMMETRIC_H_
#define QOR_ENGINE_SYMMETRIC_H_

#include <string>
#include <string_view>
#include <utility>

#include "core/bytes.h"
#include "core/crypto_util.h"
#include "core/expected.h"
#include "core/ossl_ptr.h"

namespace qor {

struct SymmetricAlgorithm {
  std::string opensslName;  // "SEED-CBC", "DES-EDE3", ...
  std::size_t keyLength = 0;
  std::size_t blockSize = 0;
  bool needsIv = false;  // every mode but ECB
  bool blockMode = false;  // ECB and CBC: whole blocks only
  bool padded = false;     // ECB and CBC carry PKCS #7 padding unless
                           // "NoPadding" is asked
};

// Algorithm texts: a cipher and a mode, in any letter case, separated by
// "-", "_", "/" or blanks (or not at all), optionally followed by a padding
// name ("PKCS5Padding", "PKCS7Padding", "PKCS5", "PKCS7"), or "NoPadding"
// for ECB and CBC without padding: then the data is a whole number of
// blocks both ways (the other modes never pad).
//   ciphers: SEED; ARIA, ARIA128, ARIA-128; AES, AES128, AES-128; DES;
//            DES-EDE3, DESEDE3, DESEDE, 3DES, TDES, TRIPLEDES (three keys)
//   modes:   ECB, CBC, OFB, CFB (full-block feedback)
// kCipherUnknown otherwise.
Expected<SymmetricAlgorithm> ParseSymmetricAlgorithm(std::string_view text);

// Room a buffer needs beyond its data for RunSymmetric: padding adds at
// most one block.
inline constexpr std::size_t kSymmetricSlack = 32;

// Runs the cipher in place over the `size` bytes at `buffer`, which has
// room for size + kSymmetricSlack bytes: megabytes of data need no second
// buffer. The length of the result, which starts at `buffer`. The IV is
// ignored in ECB mode (the library sends sixteen zero bytes there).
// kCipherKeyLength / kCipherIvLength for lengths that do not fit,
// kDecryptFailed for bad padding or a partial block, kCipherUnavailable when
// the provider lacks the cipher.
Expected<std::size_t> RunSymmetric(const SymmetricAlgorithm& algorithm,
                                   ByteView key, ByteView iv,
                                   unsigned char* buffer, std::size_t size,
                                   Direction direction);

// The same cipher over data that passes in pieces, so that each piece can
// be decoded, run and encoded while it stays in the processor's cache:
// Start makes RunSymmetric's checks for `size` bytes in all and fails as it
// does, Run takes the pieces in order and Finish ends the data. Together
// they give RunSymmetric's bytes and failures.
class SymmetricPieces {
 public:
  static Expected<SymmetricPieces> Start(const SymmetricAlgorithm& algorithm,
                                         ByteView key, ByteView iv,
                                         std::size_t size, Direction direction);

  // Runs the `size` bytes at `in` into `out`, which does not overlap them
  // and has room for size + kSymmetricSlack bytes; the number written.
  Expected<std::size_t> Run(const unsigned char* in, std::size_t size,
                            unsigned char* out);
  // The held-back and padding bytes, at most kSymmetricSlack, into `out`.
  Expected<std::size_t> Finish(unsigned char* out);

 private:
  SymmetricPieces(UniquePtr<EVP_CIPHER_CTX> context, Direction direction)
      : context_(std::move(context)), direction_(direction) {}

  UniquePtr<EVP_CIPHER_CTX> context_;
  Direction direction_;
};

}  // namespace qor

#endif  // QOR_ENGINE_SYMMETRIC_H_
