/*
 * Turns algorithm texts into OpenSSL cipher names and runs those ciphers, either in place over one
 * buffer or piece by piece. ParseSymmetricAlgorithm fills a SymmetricAlgorithm from a table;
 * CheckSymmetric then tests the key, IV and total size against it and fetches the cipher for both
 * ways of running. RunSymmetric does the whole job in one call, while SymmetricPieces keeps an
 * OpenSSL context between calls: Start, then Run for the pieces in order, then Finish once.
 */
#include "ciphers/symmetric.h"

#include <climits>
#include <string>
#include <utility>

namespace qor {
namespace {

struct CipherName {
  std::string_view name;     // normalised (upper case, no separators)
  std::string_view openssl;  // OpenSSL's prefix
  std::size_t keyLength;
  std::size_t blockSize;
};

// Several names may lead to one OpenSSL prefix; a bare "AES" or "ARIA" means the 128-bit key.
// Lengths are in bytes, so three-key DES takes 3 * 8 = 24.
constexpr CipherName kCiphers[] = {
    {"SEED", "SEED", 16, 16},      {"ARIA128", "ARIA-128", 16, 16},
    {"ARIA", "ARIA-128", 16, 16},  {"AES128", "AES-128", 16, 16},
    {"AES", "AES-128", 16, 16},    {"DESEDE3", "DES-EDE3", 24, 8},
    {"DESEDE", "DES-EDE3", 24, 8}, {"TRIPLEDES", "DES-EDE3", 24, 8},
    {"3DES", "DES-EDE3", 24, 8},   {"TDES", "DES-EDE3", 24, 8},
    {"DES", "DES", 8, 8},
};

constexpr std::string_view kModes[] = {"ECB", "CBC", "OFB", "CFB"};

constexpr std::string_view kNoPadding = "NOPADDING";
constexpr std::string_view kPaddings[] = {"PKCS5PADDING", "PKCS7PADDING",
                                          "PKCS5", "PKCS7"};

// Leaves `s` untouched when it does not end in `suffix`.
bool StripSuffix(std::string& s, std::string_view suffix) {
  if (s.size() >= suffix.size() &&
      std::string_view(s).substr(s.size() - suffix.size()) == suffix) {
    s.resize(s.size() - suffix.size());
    return true;
  }
  return false;
}

}  // namespace

Expected<SymmetricAlgorithm> ParseSymmetricAlgorithm(std::string_view text) {
  // Quotes the caller's own spelling, not the normalised and partly stripped `n`.
  auto unknown = [&text] {
    return Fail(err::kCipherUnknown,
                "unknown cipher \"" + std::string(text) + "\"");
  };
  // The name is taken apart from its end: padding, then mode, and what remains must be a cipher.
  // "aes-128/cbc/PKCS5Padding" becomes "AES128CBCPKCS5PADDING", then "AES128CBC", then "AES128",
  // and gives "AES-128-CBC".
  std::string n = NormaliseAlgorithmName(text);
  // "NoPadding" lets a caller cut a long input into whole-block pieces and
  // pad only the last one.
  const bool noPadding = StripSuffix(n, kNoPadding);
  // At most one padding name is removed: "AESCBCPKCS5NoPadding" keeps its "PKCS5", so no mode is
  // found and it is refused.
  for (std::string_view padding : kPaddings) {
    if (noPadding || StripSuffix(n, padding)) {
      break;
    }
  }
  std::string_view mode;
  for (std::string_view m : kModes) {
    if (StripSuffix(n, m)) {
      mode = m;
      break;
    }
  }
  if (mode.empty()) {
    return unknown();
  }
  for (const CipherName& c : kCiphers) {
    // The whole remainder must match, so "DES" does not catch "DESEDE3", and "AES256" is unknown.
    if (n != c.name) {
      continue;
    }
    SymmetricAlgorithm a;
    a.opensslName = std::string(c.openssl);
    // OpenSSL names three-key DES in ECB mode without a mode suffix.
    if (!(mode == "ECB" && c.openssl == "DES-EDE3")) {
      a.opensslName += '-';
      a.opensslName += mode;
    }
    a.keyLength = c.keyLength;
    a.blockSize = c.blockSize;
    a.needsIv = mode != "ECB";
    a.blockMode = mode == "ECB" || mode == "CBC";
    // In OFB and CFB a padding name is accepted but has no effect.
    a.padded = a.blockMode && !noPadding;
    return a;
  }
  return unknown();
}

namespace {

// RunSymmetric's checks before it runs: the lengths of the key, the IV and
// the data, and the provider's cipher.
Expected<UniquePtr<EVP_CIPHER>> CheckSymmetric(
    const SymmetricAlgorithm& algorithm, ByteView key, ByteView iv,
    std::size_t size, Direction direction) {
  if (key.size != algorithm.keyLength) {
    return Fail(err::kCipherKeyLength,
                algorithm.opensslName + " needs a key of " +
                    std::to_string(algorithm.keyLength) + " bytes, not " +
                    std::to_string(key.size));
  }
  if (algorithm.needsIv && iv.size != algorithm.blockSize) {
    return Fail(err::kCipherIvLength,
                algorithm.opensslName + " needs an IV of " +
                    std::to_string(algorithm.blockSize) + " bytes, not " +
                    std::to_string(iv.size));
  }
  Expected<UniquePtr<EVP_CIPHER>> cipher = RequireCipher(algorithm.opensslName);
  if (!cipher) {
    return cipher;
  }
  // Padding adds at least one byte, so even empty data encrypts to a full block; an empty padded
  // ciphertext is therefore an error.
  if (direction == Direction::kDecrypt && algorithm.padded &&
      (size == 0 || size % algorithm.blockSize != 0)) {
    return Fail(err::kDecryptFailed,
                "the ciphertext is not a whole number of blocks");
  }
  // Empty data passes here, since zero is a whole number of blocks. OFB and CFB skip both size
  // checks.
  if (algorithm.blockMode && !algorithm.padded &&
      size % algorithm.blockSize != 0) {
    return direction == Direction::kDecrypt
               ? Fail(err::kDecryptFailed,
                      "the ciphertext is not a whole number of blocks")
               : Fail(err::kEncryptFailed,
                      "without padding the data must be a whole number of "
                      "blocks");
  }
  return cipher;
}

Failure CipherFailed(Direction direction) {
  if (direction == Direction::kDecrypt) {
    return Fail(err::kDecryptFailed,
                "decryption failed: wrong key or corrupt ciphertext");
  }
  return Fail(err::kEncryptFailed, "encryption failed");
}

}  // namespace

Expected<std::size_t> RunSymmetric(const SymmetricAlgorithm& algorithm,
                                   ByteView key, ByteView iv,
                                   unsigned char* buffer, std::size_t size,
                                   Direction direction) {
  Expected<UniquePtr<EVP_CIPHER>> cipher =
      CheckSymmetric(algorithm, key, iv, size, direction);
  if (!cipher) {
    return cipher.TakeFailure();
  }
  // Stops the build if OpenSSL's largest block ever outgrows the slack promised to callers.
  static_assert(kSymmetricSlack >= EVP_MAX_BLOCK_LENGTH);
  std::size_t written = 0;
  // `buffer` is both input and output, so after a failure the original data may be partly
  // overwritten.
  if (!RunCipherInto(cipher->get(), key, algorithm.needsIv ? iv : ByteView(),
                     buffer, size, direction, algorithm.padded, buffer,
                     &written)) {
    return CipherFailed(direction);
  }
  return written;
}

Expected<SymmetricPieces> SymmetricPieces::Start(
    const SymmetricAlgorithm& algorithm, ByteView key, ByteView iv,
    std::size_t size, Direction direction) {
  Expected<UniquePtr<EVP_CIPHER>> cipher =
      CheckSymmetric(algorithm, key, iv, size, direction);
  if (!cipher) {
    return cipher.TakeFailure();
  }
  // `size` served only the checks and is not kept, so Run does not notice pieces that add up to
  // another total.
  UniquePtr<EVP_CIPHER_CTX> context(EVP_CIPHER_CTX_new());
  // ECB ciphers report an IV length of 0, so an IV the caller passed is dropped here.
  const bool hasIv = EVP_CIPHER_get_iv_length(cipher->get()) > 0;
  if (!context || EVP_CipherInit_ex2(context.get(), cipher->get(), key.data,
                                     hasIv ? iv.data : nullptr,
                                     direction == Direction::kEncrypt ? 1 : 0,
                                     nullptr) != 1) {
    return CipherFailed(direction);
  }
  // OpenSSL pads by default, so this must switch it off for unpadded data, after the init and
  // before the first piece.
  EVP_CIPHER_CTX_set_padding(context.get(), algorithm.padded ? 1 : 0);
  return SymmetricPieces(std::move(context), direction);
}

Expected<std::size_t> SymmetricPieces::Run(const unsigned char* in,
                                           std::size_t size,
                                           unsigned char* out) {
  // EVP counts in int: a piece is a cache's worth, far below that.
  int written = 0;
  // Output can exceed the piece by bytes held back earlier, so the limit leaves a block's room
  // below INT_MAX. With 15 bytes held, encrypting 17 more in AES-CBC writes 32.
  if (size > static_cast<std::size_t>(INT_MAX - EVP_MAX_BLOCK_LENGTH) ||
      EVP_CipherUpdate(context_.get(), out, &written, in,
                       static_cast<int>(size)) != 1) {
    return CipherFailed(direction_);
  }
  // This can also be less than `size`: padded AES-CBC decryption of a first 32-byte piece writes
  // 16 and holds the last block, which might carry the padding.
  return static_cast<std::size_t>(written);
}

Expected<std::size_t> SymmetricPieces::Finish(unsigned char* out) {
  int written = 0;
  // Padding is checked only here, so a wrong key may show up after Run has already handed out
  // wrong plaintext. When encrypting with padding this writes one last block: 32 bytes of AES-CBC
  // data gain 16.
  if (EVP_CipherFinal_ex(context_.get(), out, &written) != 1) {
    return CipherFailed(direction_);
  }
  return static_cast<std::size_t>(written);
}

}  // namespace qor
