// What the library itself checks and prepares for a symmetric cipher
// request; the ciphers are the Engine's.
#ifndef WENDREL_SIGN_SYMMETRIC_RULES_H_
#define WENDREL_SIGN_SYMMETRIC_RULES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace wendrel {

// The caller's arguments of SymmetricEncrypt and SymmetricDecrypt, as
// given.
struct SymmetricArguments {
  const char* algorithm = nullptr;
  const unsigned char* key = nullptr;
  int32_t keyLength = 0;
  const unsigned char* iv = nullptr;
  int32_t ivLength = 0;
  const unsigned char* data = nullptr;
  int32_t dataLength = 0;
};

enum class SymmetricDirection { kEncrypt, kDecrypt };

// 1050 when the algorithm is null or empty, the key null or shorter than one
// byte, the data pointer null, the data length negative, or either out
// pointer null; for decryption also for a data length of 0 (encrypting no
// bytes is left to the Engine). Else 0. The IV is not judged here.
int32_t CheckSymmetricArguments(SymmetricDirection direction,
                                const SymmetricArguments& arguments,
                                const void* out, const void* outLength);

// 1051 when the key or IV length does not fit a cipher or mode that the
// algorithm text names (byte-wise, case-sensitive substrings anywhere):
// SEED, ARIA and AES need a 16-byte key, and a 16-byte IV in CBC, OFB or
// CFB mode; DES in one of those modes needs an 8-byte IV. A text naming
// several ciphers must satisfy each. Else 0.
int32_t CheckSymmetricLengths(std::string_view algorithm, int32_t keyLength,
                              int32_t ivLength);

// The Base64 texts of a request's "key", "iv" and "data" members. In ECB
// mode the IV text is that of 16 zero bytes, whatever the caller passed;
// otherwise a null IV or a length below 1 gives the empty text, as does a
// data length below 1 for the data. Keys and IVs of any length are encoded
// in full: three-key DES needs more than a short key. Expects arguments
// that passed CheckSymmetricArguments.
class SymmetricTexts {
 public:
  explicit SymmetricTexts(const SymmetricArguments& arguments);
  // The key text is as secret as the key: wiped, and never copied or moved
  // (a moved short string would leave its bytes behind).
  ~SymmetricTexts();
  SymmetricTexts(const SymmetricTexts&) = delete;
  SymmetricTexts& operator=(const SymmetricTexts&) = delete;

  const std::string& key() const { return key_; }
  const std::string& iv() const { return iv_; }
  // NUL-terminated.
  std::string_view data() const {
    return data_ ? std::string_view(data_.get(), dataSize_) : "";
  }

 private:
  std::string key_;
  std::string iv_;
  // Megabytes for large data: sized without being zero-filled first, since
  // the encoder writes every byte.
  std::unique_ptr<char[]> data_;
  size_t dataSize_ = 0;
};

}  // namespace wendrel

#endif  // WENDREL_SIGN_SYMMETRIC_RULES_H_
