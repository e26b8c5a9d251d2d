// The symmetric entries decode, encrypt and encode in the answer's own
// storage, which they keep for the thread's next answer of the kind: the
// results must equal EVP's for every length (around the block size, and
// megabytes), whatever the storage held before, and data that points into
// the thread's last answer is read before that storage is reused.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>

#include "core/base64.h"
#include "core/errors.h"
#include "engine_test_support.h"
#include "entries/entries.h"

namespace qor {
namespace {

using test::Base64;
using test::ErrorCode;
using test::Member;
using test::UnBase64;

const std::string kKey = "0123456789abcdef";
const std::string kIv = "fedcba9876543210";

std::string Data(std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  }
  return out;
}

std::string Evp(const char* name, bool encrypt, const std::string& in) {
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string out(in.size() + 32, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int n = 0;
  int last = 0;
  const bool ok =
      cipher != nullptr && ctx != nullptr &&
      EVP_CipherInit_ex2(ctx, cipher,
                         reinterpret_cast<const unsigned char*>(kKey.data()),
                         reinterpret_cast<const unsigned char*>(kIv.data()),
                         encrypt ? 1 : 0, nullptr) == 1 &&
      EVP_CipherUpdate(ctx, o, &n,
                       reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) == 1 &&
      EVP_CipherFinal_ex(ctx, o + n, &last) == 1;
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  EXPECT_TRUE(ok) << name;
  out.resize(static_cast<std::size_t>(n + last));
  return out;
}

std::string Cipher(const char* name, bool encrypt, const std::string& data) {
  const std::string text = Base64(data);
  const char* answer = (encrypt ? ordinal_205 : ordinal_206)(
      name, Base64(kKey).c_str(), Base64(kIv).c_str(), text.c_str());
  return UnBase64(Member(answer, encrypt ? "symmetricEncryptWithKeyIV"
                                         : "symmetricDecryptWithKeyIV"));
}

// Lengths in an order that makes the storage grow, shrink and be reused.
TEST(SymmetricAnswerTest, EveryLengthGivesWhatEvpGives) {
  const char* kCiphers[] = {"AES-128-CBC", "ARIA-128-OFB", "AES-128-CFB"};
  const std::size_t kSizes[] = {1,    15,      16,
                                17,   47,      48,
                                49,   1 << 20, (1 << 20) + 5,
                                100,  3,       (1 << 20) - 1,
                                4096, 4095};
  for (const char* name : kCiphers) {
    for (std::size_t size : kSizes) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(size));
      const std::string data = Data(size);
      const std::string expected = Evp(name, true, data);
      const std::string encrypted = Cipher(name, true, data);
      ASSERT_EQ(encrypted, expected);
      EXPECT_EQ(Cipher(name, false, encrypted), data);
    }
  }
}

TEST(SymmetricAnswerTest, DataInsideTheLastAnswerIsReadFirst) {
  const std::string large = Base64(Data(1 << 20));
  const char* answer = ordinal_205("AES-128-CBC", Base64(kKey).c_str(),
                                   Base64(kIv).c_str(), large.c_str());
  // The last characters of the answer's value: a small text whose answer
  // would not reuse the large storage, and which is not Base64 because the
  // answer's closing quote follows it.
  const char* tail = answer + std::strlen(answer) - 22;
  const char* second = ordinal_206("AES-128-CBC", Base64(kKey).c_str(),
                                   Base64(kIv).c_str(), tail);
  EXPECT_EQ(ErrorCode(second), err::kInvalidBase64) << second;
}

TEST(SymmetricAnswerTest, EncodingInPlaceMatchesTheEncoder) {
  for (std::size_t size = 0; size < 80; ++size) {
    const std::string data = Data(size);
    std::string buffer = data;
    buffer.resize((size + 2) / 3 * 4);
    EncodeBase64InPlace(reinterpret_cast<unsigned char*>(buffer.data()), size);
    EXPECT_EQ(buffer, Base64(data)) << size;
  }
}

}  // namespace
}  // namespace qor
