// Data of more than 32 KiB of Base64 is decoded, run through the cipher and
// encoded piece by piece: the answers, results and failures must be those
// of the data taken whole, wherever the pieces' edges fall (in a group of
// three bytes, in a cipher block, on the last character), and texts the
// pieces cannot take (blanks, padding or bad characters past the first
// piece) must still be judged as a whole.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <string>

#include "core/errors.h"
#include "engine_test_support.h"
#include "entries/entries.h"

namespace qor {
namespace {

using test::Base64;
using test::ErrorCode;
using test::UnBase64;

// Characters of Base64 in a piece and the bytes they carry.
constexpr std::size_t kPieceText = 32 * 1024;
constexpr std::size_t kPieceBytes = kPieceText / 4 * 3;

const std::string kKey24 = "0123456789abcdefFEDCBA98";
const std::string kIv = "fedcba9876543210";

std::string Data(std::size_t n, unsigned seed = 0) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<char>((i * 131 + 7 + seed * 29 + (i >> 9)) & 0xFF);
  }
  return out;
}

struct Cipher {
  const char* algorithm;  // as the Engine is asked
  const char* evp;        // OpenSSL's name
  std::size_t keyLength;
  std::size_t ivLength;
  std::size_t block;
  bool padded;
};

const Cipher kCiphers[] = {
    {"AES-128-CBC", "AES-128-CBC", 16, 16, 16, true},
    {"AES/CBC/NoPadding", "AES-128-CBC", 16, 16, 16, false},
    {"SEED-ECB", "SEED-ECB", 16, 16, 16, true},
    {"ARIA-128-OFB", "ARIA-128-OFB", 16, 16, 1, false},
    {"AES-128-CFB", "AES-128-CFB", 16, 16, 1, false},
    {"DES-EDE3-CBC", "DES-EDE3-CBC", 24, 8, 8, true},
};

std::string Key(const Cipher& c) { return kKey24.substr(0, c.keyLength); }
std::string Iv(const Cipher& c) { return kIv.substr(0, c.ivLength); }

// SEED lives in OpenSSL's legacy provider: a context of the test's own.
OSSL_LIB_CTX* EvpContext() {
  static OSSL_LIB_CTX* const context = [] {
    OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
    OSSL_PROVIDER_load(ctx, "default");
    OSSL_PROVIDER_load(ctx, "legacy");
    return ctx;
  }();
  return context;
}

std::string Evp(const Cipher& c, bool encrypt, const std::string& in) {
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(EvpContext(), c.evp, nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string out(in.size() + 32, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  const std::string key = Key(c);
  const std::string iv = Iv(c);
  int n = 0;
  int last = 0;
  const bool ok =
      cipher != nullptr && ctx != nullptr &&
      EVP_CipherInit_ex2(ctx, cipher,
                         reinterpret_cast<const unsigned char*>(key.data()),
                         reinterpret_cast<const unsigned char*>(iv.data()),
                         encrypt ? 1 : 0, nullptr) == 1 &&
      EVP_CIPHER_CTX_set_padding(ctx, c.padded ? 1 : 0) == 1 &&
      EVP_CipherUpdate(ctx, o, &n,
                       reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) == 1 &&
      EVP_CipherFinal_ex(ctx, o + n, &last) == 1;
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  EXPECT_TRUE(ok) << c.evp;
  out.resize(static_cast<std::size_t>(n + last));
  return out;
}

const char* Member(bool encrypt) {
  return encrypt ? "symmetricEncryptWithKeyIV" : "symmetricDecryptWithKeyIV";
}

// The Engine's whole answer to a Base64 text of data.
std::string Ask(const Cipher& c, bool encrypt, const std::string& text,
                const std::string& key) {
  const char* answer = (encrypt ? ordinal_205 : ordinal_206)(
      c.algorithm, Base64(key).c_str(), Base64(Iv(c)).c_str(), text.c_str());
  return answer != nullptr ? answer : "(null)";
}

std::string Ask(const Cipher& c, bool encrypt, const std::string& text) {
  return Ask(c, encrypt, text, Key(c));
}

std::string Expected(bool encrypt, const std::string& bytes) {
  return std::string("{\"") + Member(encrypt) + "\":\"" + Base64(bytes) + "\"}";
}

// Sizes whose Base64 ends just before, on and just after the edges of the
// first pieces, and whose bytes end around the blocks and groups of three
// there. Text of n bytes: (n + 2) / 3 * 4 characters.
const std::size_t kSizes[] = {
    kPieceBytes - 48,     kPieceBytes - 1,      kPieceBytes,
    kPieceBytes + 1,      kPieceBytes + 2,      kPieceBytes + 3,
    kPieceBytes + 8,      kPieceBytes + 15,     kPieceBytes + 16,
    kPieceBytes + 17,     2 * kPieceBytes - 16, 2 * kPieceBytes - 1,
    2 * kPieceBytes,      2 * kPieceBytes + 1,  3 * kPieceBytes + 24,
    5 * kPieceBytes + 47,
};

TEST(SymmetricPiecesTest, EveryEdgeGivesWhatEvpGives) {
  for (const Cipher& c : kCiphers) {
    for (std::size_t size : kSizes) {
      if (!c.padded && c.block > 1 && size % c.block != 0) {
        continue;
      }
      SCOPED_TRACE(std::string(c.algorithm) + " " + std::to_string(size));
      const std::string data = Data(size);
      const std::string encrypted = Evp(c, true, data);
      ASSERT_EQ(Ask(c, true, Base64(data)), Expected(true, encrypted));
      ASSERT_EQ(Ask(c, false, Base64(encrypted)), Expected(false, data));
    }
  }
}

// A text with line breaks, blanks or padding where the pieces cannot take
// them gives the answer of its clean form.
TEST(SymmetricPiecesTest, TextsThePiecesCannotTakeAreReadWhole) {
  const Cipher& aes = kCiphers[0];
  const std::string data = Data(3 * kPieceBytes + 5);
  const std::string clean = Base64(data);
  std::string lines;
  for (std::size_t at = 0; at < clean.size(); at += 76) {
    lines += clean.substr(at, 76) + "\r\n";
  }
  auto withBlankAt = [&](std::size_t at) {
    std::string t = clean;
    t.insert(at, " ");
    return t;
  };
  // Three blanks make the first piece end one character into a group.
  std::string threeBlanks = clean;
  threeBlanks.insert(100, "\t\t\t");
  const struct {
    const char* name;
    std::string text;
  } kCases[] = {
      {"lines of 76", lines},
      {"a blank in the first piece", withBlankAt(1)},
      {"a blank on the first edge", withBlankAt(kPieceText)},
      {"a blank in the second piece", withBlankAt(kPieceText + 7)},
      {"a blank in the last piece", withBlankAt(clean.size() - 3)},
      {"three blanks in the first piece", threeBlanks},
      {"a line break at the end", clean + "\n"},
      {"no padding", clean.substr(0, clean.find('='))},
  };
  const std::string expected = Expected(true, Evp(aes, true, data));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Ask(aes, true, c.text), expected);
  }
}

// Each failure is answered as it is for the data taken whole: the same
// code and the same message, whichever piece holds the fault.
TEST(SymmetricPiecesTest, FailuresAreThoseOfTheWholeData) {
  const Cipher& aes = kCiphers[0];
  const std::string key = Key(aes);
  const std::string data = Data(4 * kPieceBytes + 100);
  const std::string encrypted = Evp(aes, true, data);
  const std::string text = Base64(encrypted);
  auto replaced = [&](std::size_t at, const char* with) {
    std::string t = text;
    t.replace(at, std::strlen(with), with);
    return t;
  };
  std::string damagedLast = encrypted;
  damagedLast.back() ^= 0x55;
  // Bad padding once the last block is decrypted with another key.
  const std::string otherKey = "fedcba9876543210";
  const std::string small = Evp(aes, true, "some secret text!");
  std::string smallDamaged = small;
  smallDamaged.back() ^= 0x55;
  const std::string kInvalid = Ask(aes, false, "A!AA");
  const struct {
    const char* name;
    std::string answer;
    std::string expected;  // the answer for a small input with that fault
  } kCases[] = {
      {"a bad character in the second piece",
       Ask(aes, false, replaced(kPieceText + 9, "!")), kInvalid},
      {"a bad character at the end of the first piece",
       Ask(aes, false, replaced(kPieceText - 1, "*")), kInvalid},
      {"a bad character in the last piece",
       Ask(aes, false, replaced(text.size() - 5, "*")), kInvalid},
      {"padding inside the second piece",
       Ask(aes, false, replaced(kPieceText + 2, "==")), kInvalid},
      {"padding at the end of the first piece",
       Ask(aes, false, replaced(kPieceText - 2, "==")), kInvalid},
      {"one character after the last group", Ask(aes, false, text + "Q"),
       kInvalid},
      {"padding alone after the first piece",
       Ask(aes, false, Base64(encrypted.substr(0, kPieceBytes)) + "=="),
       kInvalid},
      {"bad padding over several pieces", Ask(aes, false, Base64(damagedLast)),
       Ask(aes, false, Base64(smallDamaged))},
      {"another key over several pieces", Ask(aes, false, text, otherKey),
       Ask(aes, false, Base64(small), otherKey)},
      {"a partial block over several pieces",
       Ask(aes, false, Base64(encrypted.substr(0, encrypted.size() - 1))),
       Ask(aes, false, Base64(small.substr(0, 31)))},
      {"a short key and a bad character in the second piece",
       Ask(aes, false, replaced(kPieceText + 9, "!"), key.substr(1)), kInvalid},
      {"a short key", Ask(aes, false, text, key.substr(1)),
       Ask(aes, false, Base64(small), key.substr(1))},
      {"no padding and a partial block", Ask(kCiphers[1], true, Base64(data)),
       Ask(kCiphers[1], true, Base64("abc"))},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(ErrorCode(c.answer.c_str()), 0u) << c.answer;
    EXPECT_EQ(c.answer, c.expected);
  }
  // Blanks after the last group: the data's length is what decoding finds,
  // not what the text's length suggests, whichever it would suggest.
  const std::string partial = Base64(encrypted.substr(0, encrypted.size() - 1));
  const std::string partialAnswer =
      Ask(aes, false, Base64(small.substr(0, 31)));
  for (std::size_t blanks = 1; blanks <= 12; ++blanks) {
    SCOPED_TRACE(std::to_string(blanks) + " blanks after a partial block");
    EXPECT_EQ(Ask(aes, false, partial + std::string(blanks, ' ')),
              partialAnswer);
  }
}

// Data that points into the thread's last answer, where that answer is
// large: read before the answer's storage is taken for the next one.
TEST(SymmetricPiecesTest, LargeDataInsideTheLastAnswerIsReadFirst) {
  const Cipher& aes = kCiphers[0];
  const std::string expected = Ask(aes, false, "A!AA");
  const std::string text = Base64(Data(2 * kPieceBytes));
  const char* answer = ordinal_205(aes.algorithm, Base64(Key(aes)).c_str(),
                                   Base64(kIv).c_str(), text.c_str());
  ASSERT_EQ(ErrorCode(answer), 0u) << answer;
  // The answer's value with its closing quote: not Base64, and judged so
  // only at the last piece, after the storage has been taken again.
  const char* value = std::strchr(answer + 2, '"') + 3;
  const char* second = ordinal_206(aes.algorithm, Base64(Key(aes)).c_str(),
                                   Base64(kIv).c_str(), value);
  EXPECT_EQ(std::string(second), expected);
}

}  // namespace
}  // namespace qor
