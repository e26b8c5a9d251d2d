// Symmetric ciphers: 205 encrypts, 206 decrypts. Key, IV, data and result
// travel as Base64.
#include <optional>
#include <string>
#include <string_view>

#include "ciphers/symmetric.h"
#include "core/answer.h"
#include "core/base64.h"
#include "core/core.h"
#include "entries/entries.h"
#include "entries/entry_support.h"

namespace qor {
namespace {

const char* SymmetricEntry(const char* algorithm, const char* key,
                           const char* iv, const char* data,
                           Direction direction) {
  const std::string_view member = direction == Direction::kEncrypt
                                      ? "symmetricEncryptWithKeyIV"
                                      : "symmetricDecryptWithKeyIV";
  if (auto f = FirstNullOrEmpty(
          {{"algorithm", algorithm}, {"key", key}, {"data", data}})) {
    return ErrorAnswer(*f);
  }
  if (auto f = FirstNull({{"iv", iv}})) {
    return ErrorAnswer(*f);
  }
  Expected<SymmetricAlgorithm> alg = ParseSymmetricAlgorithm(algorithm);
  if (!alg) {
    return ErrorAnswer(alg.failure());
  }
  SecureBytes keyBytes;
  Bytes ivBytes;
  if (!Base64Decode(Text(key), keyBytes)) {
    return ErrorAnswer(err::kInvalidBase64, "key is not Base64");
  }
  if (!Base64Decode(Text(iv), ivBytes)) {
    return ErrorAnswer(err::kInvalidBase64, "iv is not Base64");
  }
  std::string_view dataText = Text(data);
  // Data that points into this thread's last answer is read before the
  // answer's storage is taken for the new one.
  std::string copied;
  if (InCurrentAnswer(data)) {
    copied.assign(dataText);
    dataText = copied;
  }
  // The data is decoded, run through the cipher and encoded in the answer's
  // own storage: one buffer for megabytes, where a decoded copy, a result
  // and an answer would take three.
  const std::size_t room = Base64DecodedCapacity(dataText.size());
  unsigned char* buffer =
      Base64AnswerBuilder::Begin(member, room + kSymmetricSlack);
  const std::optional<std::size_t> size = Base64DecodeInto(dataText, buffer);
  if (!size) {
    return ErrorAnswer(err::kInvalidBase64, "data is not Base64");
  }
  Expected<std::size_t> out =
      RunSymmetric(*alg, keyBytes, ivBytes, buffer, *size, direction);
  if (!out) {
    return ErrorAnswer(out.failure());
  }
  if (*out == 0) {
    return ErrorAnswer(err::kDecryptFailed, "the plaintext is empty");
  }
  return Base64AnswerBuilder::Finish(member, *out);
}

}  // namespace
}  // namespace qor

const char* ordinal_205(const char* algorithm, const char* key, const char* iv,
                        const char* data) {
  return qor::Guarded([&] {
    return qor::SymmetricEntry(algorithm, key, iv, data,
                               qor::Direction::kEncrypt);
  });
}

const char* ordinal_206(const char* algorithm, const char* key, const char* iv,
                        const char* data) {
  return qor::Guarded([&] {
    return qor::SymmetricEntry(algorithm, key, iv, data,
                               qor::Direction::kDecrypt);
  });
}
