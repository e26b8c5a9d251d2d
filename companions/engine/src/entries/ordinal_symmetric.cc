// Symmetric ciphers: 205 encrypts, 206 decrypts. Key, IV, data and result
// travel as Base64.
#include <cstring>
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

// Characters of the data's Base64 taken at a time: whole groups of four,
// 24 KiB of whole cipher blocks, small enough for the text, the decoded
// bytes and the cipher's output to stay in the processor's cache between
// the decoding, the cipher and the encoding, so that each byte goes to
// memory once on the way in and once on the way out. Larger pieces run no
// faster and their two buffers would begin to show in a call's peak.
constexpr std::size_t kPieceCharacters = 32 * 1024;
constexpr std::size_t kPieceBytes = kPieceCharacters / 4 * 3;
static_assert(kPieceBytes % 16 == 0 && kPieceBytes % 3 == 0);

constexpr std::string_view kDataNotBase64 = "data is not Base64";

// The answer of a cipher over data of more than one piece, the piece way;
// nullopt where only the whole way can judge the data (a blank, padding or
// any character the pieces cannot take before the last piece; a size or a
// key the cipher refuses, since the whole way reports the data's Base64
// first): the whole way then gives the same answer from the start. What
// the pieces answer themselves, bytes and failures, is what the whole way
// would: each piece but the last is whole groups of the alphabet only, so
// the decoder starts every piece as it would stand there in the whole text.
std::optional<const char*> SymmetricInPieces(std::string_view member,
                                             const SymmetricAlgorithm& alg,
                                             ByteView key, ByteView iv,
                                             std::string_view text,
                                             Direction direction) {
  const std::optional<std::size_t> size = Base64DecodedSize(text);
  if (!size) {
    return std::nullopt;
  }
  Expected<SymmetricPieces> cipher =
      SymmetricPieces::Start(alg, key, iv, *size, direction);
  if (!cipher) {
    return std::nullopt;
  }
  // A piece decoded, and the cipher's output after the zero to two bytes
  // the previous piece left over from its last group of three. Wiped at
  // the end: one of them is plaintext.
  constexpr std::size_t kDecodedRoom = kPieceBytes + kSymmetricSlack;
  SecureBytes scratch(kDecodedRoom + 2 + kPieceBytes + 2 * kSymmetricSlack);
  unsigned char* const decoded = scratch.data();
  unsigned char* const ciphered = decoded + kDecodedRoom;
  static_assert(kDecodedRoom >= Base64DecodedCapacity(kPieceCharacters));
  // The answer's storage as the whole way sizes it.
  auto* out = reinterpret_cast<char*>(Base64AnswerBuilder::Begin(
      member, Base64DecodedCapacity(text.size()) + kSymmetricSlack));
  std::size_t decodedSoFar = 0;
  std::size_t written = 0;     // the cipher's output so far
  std::size_t characters = 0;  // of the answer's Base64
  std::size_t held = 0;        // bytes at `ciphered` not yet encoded
  for (std::size_t at = 0; at < text.size(); at += kPieceCharacters) {
    const std::string_view piece = text.substr(at, kPieceCharacters);
    const bool last = at + piece.size() == text.size();
    const std::optional<std::size_t> n = Base64DecodeInto(piece, decoded);
    if (!last && (!n || *n != kPieceBytes)) {
      return std::nullopt;
    }
    if (last && !n) {
      return ErrorAnswer(err::kInvalidBase64, kDataNotBase64);
    }
    decodedSoFar += *n;
    // Blanks in the last piece: Start judged another size.
    if (last && decodedSoFar != *size) {
      return std::nullopt;
    }
    Expected<std::size_t> ran = cipher->Run(decoded, *n, ciphered + held);
    if (!ran) {
      return ErrorAnswer(ran.failure());
    }
    written += *ran;
    held += *ran;
    const std::size_t groups = held / 3 * 3;
    Base64EncodeInto(ciphered, groups, out + characters);
    characters += Base64EncodedLength(groups);
    held -= groups;
    std::memmove(ciphered, ciphered + groups, held);
  }
  Expected<std::size_t> ended = cipher->Finish(ciphered + held);
  if (!ended) {
    return ErrorAnswer(ended.failure());
  }
  written += *ended;
  held += *ended;
  if (written == 0) {
    return ErrorAnswer(err::kDecryptFailed, "the plaintext is empty");
  }
  Base64EncodeInto(ciphered, held, out + characters);
  characters += Base64EncodedLength(held);
  return Base64AnswerBuilder::FinishEncoded(member, characters);
}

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
  if (dataText.size() > kPieceCharacters) {
    if (std::optional<const char*> answer = SymmetricInPieces(
            member, *alg, keyBytes, ivBytes, dataText, direction)) {
      return *answer;
    }
  }
  // The data is decoded, run through the cipher and encoded in the answer's
  // own storage: one buffer for megabytes, where a decoded copy, a result
  // and an answer would take three.
  const std::size_t room = Base64DecodedCapacity(dataText.size());
  unsigned char* buffer =
      Base64AnswerBuilder::Begin(member, room + kSymmetricSlack);
  const std::optional<std::size_t> size = Base64DecodeInto(dataText, buffer);
  if (!size) {
    return ErrorAnswer(err::kInvalidBase64, kDataNotBase64);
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
