// Symmetric ciphers: 205 encrypts, 206 decrypts. Key, IV, data and result
// travel as Base64.
#include <string>

#include "answer.h"
#include "base64.h"
#include "entries.h"
#include "entry_support.h"
#include "symmetric.h"

namespace qor {
namespace {

// Checks the texts, parses the algorithm, decodes the Base64 and only then runs the cipher, so the
// first failure met decides the answer. The direction changes only the member name and the way the
// cipher runs.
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
  // An empty iv passes this check and goes on to the decoder, while an empty key or empty data has
  // already been refused above.
  if (auto f = FirstNull({{"iv", iv}})) {
    return ErrorAnswer(*f);
  }
  Expected<SymmetricAlgorithm> alg = ParseSymmetricAlgorithm(algorithm);
  if (!alg) {
    return ErrorAnswer(alg.failure());
  }
  // The key gets the wiping buffer type; the IV and the data are held in ordinary ones.
  SecureBytes keyBytes;
  Bytes ivBytes;
  // The data can be megabytes: not zero-filled before it is decoded.
  UnfilledBytes dataBytes;
  if (!Base64Decode(Text(key), keyBytes)) {
    return ErrorAnswer(err::kInvalidBase64, "key is not Base64");
  }
  if (!Base64Decode(Text(iv), ivBytes)) {
    return ErrorAnswer(err::kInvalidBase64, "iv is not Base64");
  }
  if (!Base64Decode(Text(data), dataBytes)) {
    return ErrorAnswer(err::kInvalidBase64, "data is not Base64");
  }
  Expected<UnfilledBytes> out =
      RunSymmetric(*alg, keyBytes, ivBytes, dataBytes, direction);
  if (!out) {
    return ErrorAnswer(out.failure());
  }
  // A result without bytes is answered as a failure, so a success answer never carries an empty
  // member.
  if (out->empty()) {
    return ErrorAnswer(err::kDecryptFailed, "the plaintext is empty");
  }
  return SuccessAnswerBase64(member, *out);
}

}  // namespace
}  // namespace qor

// Shares its whole path with 206; only the direction passed on differs.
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
