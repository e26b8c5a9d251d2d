// The library's own part of a symmetric cipher request: which arguments it
// refuses, and the Base64 texts it makes of the key, IV and data.
#include "sign/symmetric_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/error_codes.h"
#include "sign/base64.h"

namespace wendrel {
namespace {

// Only the leading bytes are given and the language zero-fills the rest, so all 64 bytes are
// readable although Valid() declares a key length of 16.
const unsigned char kKey[64] = {1, 2, 3};
const unsigned char kIV[32] = {9, 8, 7};
// With the length of 3 that Valid() passes, the data both starts and ends with a NUL, so it has to
// be measured by its length field: strlen would give 0.
const unsigned char kData[8] = {0, 'a', 0};

// The baseline that is accepted in both directions. Rows change one field of it, which ties a
// refusal to that field. The pointers refer to namespace-scope arrays, so copies of the struct
// stay valid for the whole run.
SymmetricArguments Valid() { return {"SEED-CBC", kKey, 16, kIV, 16, kData, 3}; }

// Each row is judged once for encryption and once for decryption with the same arguments, because
// the expected codes can differ: a data length of 0 passes in the first direction and is
// kNullArgument in the second.
TEST(CheckSymmetricArgumentsTest, Table) {
  // These two only lend their addresses. The check receives them as const void*, so what matters
  // in a row is whether the pointer is null.
  unsigned char* out = nullptr;
  int32_t outLength = 0;
  struct Case {
    const char* name;
    SymmetricArguments arguments;
    // False in this field or the next makes the loop pass a null pointer in place of the address
    // of out or outLength.
    bool withOut;
    bool withOutLength;
    int32_t encrypt;
    int32_t decrypt;
  };
  // Gives each row its own changed copy, so no change leaks into the next row. The parameter is
  // auto because every lambda has a type of its own.
  auto with = [](auto change) {
    SymmetricArguments a = Valid();
    change(a);
    return a;
  };
  const Case kCases[] = {
      {"valid", Valid(), true, true, kSuccess, kSuccess},
      {"null algorithm", with([](auto& a) { a.algorithm = nullptr; }), true,
       true, kNullArgument, kNullArgument},
      {"empty algorithm", with([](auto& a) { a.algorithm = ""; }), true, true,
       kNullArgument, kNullArgument},
      {"null key", with([](auto& a) { a.key = nullptr; }), true, true,
       kNullArgument, kNullArgument},
      {"key length 0", with([](auto& a) { a.keyLength = 0; }), true, true,
       kNullArgument, kNullArgument},
      {"key length -1", with([](auto& a) { a.keyLength = -1; }), true, true,
       kNullArgument, kNullArgument},
      {"null data", with([](auto& a) { a.data = nullptr; }), true, true,
       kNullArgument, kNullArgument},
      // Encrypting nothing is the Engine's to refuse; decrypting nothing is
      // refused here.
      {"data length 0", with([](auto& a) { a.dataLength = 0; }), true, true,
       kSuccess, kNullArgument},
      {"data length -1", with([](auto& a) { a.dataLength = -1; }), true, true,
       kNullArgument, kNullArgument},
      {"null out", Valid(), false, true, kNullArgument, kNullArgument},
      {"null out length", Valid(), true, false, kNullArgument, kNullArgument},
      // The IV is judged by the length rules and the texts, not here.
      {"null IV", with([](auto& a) { a.iv = nullptr; }), true, true, kSuccess,
       kSuccess},
      {"IV length -5", with([](auto& a) { a.ivLength = -5; }), true, true,
       kSuccess, kSuccess},
  };
  for (const Case& c : kCases) {
    // Adds the row's name to a failure below. The EXPECT macros do not stop the loop, so one run
    // reports every row that is wrong.
    SCOPED_TRACE(c.name);
    const void* o = c.withOut ? &out : nullptr;
    const void* l = c.withOutLength ? &outLength : nullptr;
    EXPECT_EQ(CheckSymmetricArguments(SymmetricDirection::kEncrypt, c.arguments,
                                      o, l),
              c.encrypt);
    EXPECT_EQ(CheckSymmetricArguments(SymmetricDirection::kDecrypt, c.arguments,
                                      o, l),
              c.decrypt);
  }
}

// Compares the three texts with literals written out here instead of with the output of the
// encoder, so an error in the encoding itself shows as well.
TEST(SymmetricTextsTest, KeyIVAndDataTexts) {
  // Byte i holds the value i, so a skipped, repeated or swapped byte changes the text. The first
  // three bytes 0, 1, 2 give "AAEC". 64 bytes are enough for the longest row, which reads 50.
  std::vector<unsigned char> counting(64);
  for (size_t i = 0; i < counting.size(); ++i) {
    counting[i] = static_cast<unsigned char>(i);
  }
  const unsigned char* c = counting.data();
  // Sixteen bytes of 0xff are five full groups of three, giving 20 slashes, and one byte over,
  // giving "/w==". In the ECB rows this value makes it visible if the caller's IV gets through.
  const unsigned char kAllOnes[16] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                      0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                      0xff, 0xff, 0xff, 0xff};
  // 16 bytes are 128 bits: 21 characters of six bits, one more for the last two bits, and two
  // padding signs, 24 in all.
  const char kZeroIV[] = "AAAAAAAAAAAAAAAAAAAAAA==";
  struct Case {
    const char* name;
    SymmetricArguments arguments;
    const char* key;
    const char* iv;
    const char* data;
  };
  const Case kCases[] = {
      {"16-byte key ends in padding",
       {"SEED-CBC", c, 16, c, 16, c, 3},
       "AAECAwQFBgcICQoLDA0ODw==",
       "AAECAwQFBgcICQoLDA0ODw==",
       "AAEC"},
      {"15-byte key has no padding",
       {"BLOWFISH", c, 15, c, 8, c, 1},
       "AAECAwQFBgcICQoLDA0O",
       "AAECAwQFBgc=",
       "AA=="},
      // ECB: a zero IV of 16 bytes, whatever the caller passed.
      {"ECB with a null IV",
       {"AES-128-ECB", c, 16, nullptr, 0, c, 2},
       "AAECAwQFBgcICQoLDA0ODw==",
       kZeroIV,
       "AAE="},
      {"ECB with an 8-byte IV",
       {"SEED-ECB", c, 16, c, 8, c, 2},
       "AAECAwQFBgcICQoLDA0ODw==",
       kZeroIV,
       "AAE="},
      {"ECB with a 16-byte IV",
       {"ARIA-ECB", c, 16, kAllOnes, 16, c, 2},
       "AAECAwQFBgcICQoLDA0ODw==",
       kZeroIV,
       "AAE="},
      {"ECB with DES",
       {"DES-ECB", c, 8, kAllOnes, 8, c, 2},
       "AAECAwQFBgc=",
       kZeroIV,
       "AAE="},
      // Outside ECB a missing IV gives no text; the wrapper then answers
      // "iv is empty".
      {"null IV",
       {"SEED-CBC", c, 16, nullptr, 16, c, 1},
       "AAECAwQFBgcICQoLDA0ODw==",
       "",
       "AA=="},
      {"IV length 0",
       {"SEED-CBC", c, 16, c, 0, c, 1},
       "AAECAwQFBgcICQoLDA0ODw==",
       "",
       "AA=="},
      {"IV length -1",
       {"SEED-CBC", c, 16, c, -1, c, 1},
       "AAECAwQFBgcICQoLDA0ODw==",
       "",
       "AA=="},
      {"IV of all ones",
       {"SEED-CBC", c, 16, kAllOnes, 16, c, 1},
       "AAECAwQFBgcICQoLDA0ODw==",
       "/////////////////////w==",
       "AA=="},
      // Lower case is not the mode name.
      {"lower-case ecb",
       {"aes-ecb", c, 16, nullptr, 0, c, 1},
       "AAECAwQFBgcICQoLDA0ODw==",
       "",
       "AA=="},
      {"no data",
       {"SEED-CBC", c, 16, c, 16, c, 0},
       "AAECAwQFBgcICQoLDA0ODw==",
       "AAECAwQFBgcICQoLDA0ODw==",
       ""},
      // Longer than the old fixed fields, encoded in full.
      {"50-byte key and 20-byte IV",
       {"DES-EDE3-X", c, 50, c, 20, c, 1},
       "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDE=",
       "AAECAwQFBgcICQoLDA0ODxAREhM=",
       "AA=="},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    const SymmetricTexts texts(k.arguments);
    EXPECT_EQ(texts.key(), k.key);
    EXPECT_EQ(texts.iv(), k.iv);
    EXPECT_EQ(texts.data(), k.data);
  }
}

// A round trip over data whose first byte is NUL: any step that stopped at a terminator would lose
// nearly all of it, and the comparison of full strings would fail.
TEST(SymmetricTextsTest, DataWithNulBytesTravelsWhole) {
  std::string data(100000, '\0');
  // Two of three bytes stay NUL. The remainder keeps the written values from 0 to 250, so they fit
  // a byte: index 249 gets 249, index 252 gets 1.
  for (size_t i = 0; i < data.size(); i += 3) {
    data[i] = static_cast<char>(i % 251);
  }
  // The struct borrows the string's buffer and carries its size separately, so data must stay
  // alive and unchanged while the arguments are in use.
  const SymmetricArguments arguments = {
      "SEED-CBC",
      kKey,
      16,
      kIV,
      16,
      reinterpret_cast<const unsigned char*>(data.data()),
      static_cast<int32_t>(data.size())};
  const SymmetricTexts texts(arguments);
  auto decoded = Base64Decode(texts.data());
  // Has to be fatal, since the next line dereferences the optional.
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), data);
}

}  // namespace
}  // namespace wendrel
