// Symmetric ciphers (ordinals 205 and 206): round trips of every cipher and
// mode, and ciphertexts equal to those of `openssl enc`.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/errors.h"
#include "engine_test_support.h"
#include "entries/entries.h"

namespace qor {
namespace {

using test::Base64;
using test::ErrorCode;
using test::Member;
using test::RunCommand;
using test::ShellQuote;
using test::Show;
using test::TempDir;
using test::UnBase64;

// Runs the library's symmetric ciphers through ordinal_205 and ordinal_206 and compares the
// results with `openssl enc`. The entries take and return Base64, so Encrypt and Decrypt wrap them
// for raw bytes, while Hex makes differences readable in failure messages. The EveryCipher tests
// run once for each row of the table at INSTANTIATE_TEST_SUITE_P; the Ciphers tests cover
// spellings, the ECB IV, error codes and size. All inputs come from Bytes or literals, so each run
// sees the same data.
std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

// A repeatable pattern: Bytes(3, 7) is 7, 38, 69. Since 31 is odd, no value repeats within 256
// bytes, so swapped or repeated blocks would show in short inputs.
std::string Bytes(std::size_t n, int seed) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(
        static_cast<char>((i * 31 + static_cast<std::size_t>(seed)) & 0xFF));
  }
  return out;
}

// Returns the raw ciphertext, which the callers expect to be empty on failure. The answer
// parameter hands out the unparsed answer for reading an error code from it.
std::string Encrypt(const std::string& alg, const std::string& key,
                    const std::string& iv, const std::string& data,
                    const char** answer = nullptr) {
  // The Base64 temporaries live until the end of this statement, which is long enough for the
  // call.
  const char* a = ordinal_205(alg.c_str(), Base64(key).c_str(),
                              Base64(iv).c_str(), Base64(data).c_str());
  if (answer != nullptr) {
    *answer = a;
  }
  return UnBase64(Member(a, "symmetricEncryptWithKeyIV"));
}

// Returns the answer undecoded, because the failure tests need its error code and the others its
// data.
const char* Decrypt(const std::string& alg, const std::string& key,
                    const std::string& iv, const std::string& data) {
  return ordinal_206(alg.c_str(), Base64(key).c_str(), Base64(iv).c_str(),
                     Base64(data).c_str());
}

struct CipherCase {
  const char* algorithm;  // our text
  const char* openssl;    // `openssl enc` name
  std::size_t keyLength;
  // Also the length of the IV in every mode but ECB.
  std::size_t blockSize;
  bool ecb;
  // True for ECB and CBC, which fill up the last block. OFB and CFB keep the length of the input.
  bool padded;
};

class EveryCipher : public testing::TestWithParam<CipherCase> {};

TEST_P(EveryCipher, RoundTripAndOpensslEncAgrees) {
  const CipherCase& c = GetParam();
  const std::string key = Bytes(c.keyLength, 7);
  const std::string iv = Bytes(c.blockSize, 99);
  TempDir dir;
  // Lengths just below, at and above the block sizes 8 and 16, where padding and partial blocks
  // behave differently.
  for (std::size_t n : {1u, 7u, 8u, 15u, 16u, 17u, 100u}) {
    SCOPED_TRACE(n);
    const std::string plain = Bytes(n, static_cast<int>(n));
    const char* a = nullptr;
    // The library always sends sixteen zero bytes as the IV in ECB mode.
    const std::string sentIv = c.ecb ? std::string(16, '\0') : iv;
    const std::string cipher = Encrypt(c.algorithm, key, sentIv, plain, &a);
    ASSERT_FALSE(cipher.empty()) << Show(a);
    // Padding always adds at least one byte: with blocks of 16, 15 bytes become 16 but 16 become
    // 32. Without padding, 15 stay 15.
    const std::size_t expectedSize =
        c.padded ? (n / c.blockSize + 1) * c.blockSize : n;
    EXPECT_EQ(cipher.size(), expectedSize);

    const char* d = Decrypt(c.algorithm, key, sentIv, cipher);
    EXPECT_EQ(UnBase64(Member(d, "symmetricDecryptWithKeyIV")), plain) << d;

    test::WriteFile(dir / "plain", plain);
    std::string out;
    std::string err;
    const std::string ivOption = c.ecb ? "" : " -iv " + Hex(iv);
    // SEED and single DES come from OpenSSL's legacy provider. Naming a provider turns off the
    // automatic loading of the default one, so that is named as well. With -K the key is used
    // directly, and the output has no salt header.
    ASSERT_EQ(
        RunCommand(ShellQuote(test::OpensslProgram()) + " enc -" + c.openssl +
                       " -provider legacy -provider default -K " + Hex(key) +
                       ivOption + " -in " + ShellQuote(dir / "plain"),
                   &out, &err),
        0)
        << err;
    EXPECT_EQ(Hex(cipher), Hex(out));
  }
}

// b must be at least as long as a.
std::string Xor(const std::string& a, const std::string& b) {
  std::string out = a;
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char>(out[i] ^ b[i]);
  }
  return out;
}

// A long input cut into whole-block pieces, all but the last without
// padding, each piece's IV carried over from the one before: the pieces
// join into exactly the ciphertext of the whole, both ways.
TEST_P(EveryCipher, WholeBlockPiecesJoinIntoTheWholeCiphertext) {
  const CipherCase& c = GetParam();
  const std::string key = Bytes(c.keyLength, 3);
  const std::string firstIv = c.ecb ? std::string(16, '\0') : Bytes(c.blockSize, 5);
  // Five blocks and three bytes, cut into pieces of two blocks. With blocks of 16 these are 83
  // bytes in pieces of 32, 32 and 19. The last piece is longer than a block, so taking its final
  // block below stays within range.
  const std::string plain = Bytes(c.blockSize * 5 + 3, 11);
  const std::string whole = Encrypt(c.algorithm, key, firstIv, plain);
  ASSERT_FALSE(whole.empty());
  const std::string unpadded = std::string(c.algorithm) + "/NoPadding";
  const std::size_t piece = c.blockSize * 2;
  const bool ofb = std::string(c.algorithm).find("OFB") != std::string::npos;

  std::string joined;
  std::string iv = firstIv;
  for (std::size_t at = 0; at < plain.size(); at += piece) {
    const bool last = at + piece >= plain.size();
    const std::string in = plain.substr(at, last ? std::string::npos : piece);
    const char* a = nullptr;
    // Only the last piece uses the padded name; padding an earlier one would put an extra block
    // into the middle of the joined text.
    const std::string out =
        Encrypt(last ? c.algorithm : unpadded, key, iv, in, &a);
    ASSERT_FALSE(out.empty()) << Show(a);
    joined += out;
    if (!c.ecb) {
      const std::string tail = out.substr(out.size() - c.blockSize);
      // In CBC and CFB the next IV is the last ciphertext block. In OFB it is the last keystream
      // block, recovered as ciphertext xor plaintext.
      iv = ofb ? Xor(tail, in.substr(in.size() - c.blockSize)) : tail;
    }
  }
  EXPECT_EQ(Hex(joined), Hex(whole));

  std::string decrypted;
  iv = firstIv;
  for (std::size_t at = 0; at < whole.size(); at += piece) {
    const bool last = at + piece >= whole.size();
    const std::string in = whole.substr(at, last ? std::string::npos : piece);
    const std::string out = UnBase64(Member(
        Decrypt(last ? c.algorithm : unpadded, key, iv, in),
        "symmetricDecryptWithKeyIV"));
    decrypted += out;
    if (!c.ecb) {
      const std::string tail = in.substr(in.size() - c.blockSize);
      // The same carry-over as in encryption, but here the ciphertext is the input, so the tail
      // comes from in and the plaintext from out.
      iv = ofb ? Xor(tail, out.substr(out.size() - c.blockSize)) : tail;
    }
  }
  EXPECT_EQ(Hex(decrypted), Hex(plain));

  // Without padding, a partial block cannot be enciphered or deciphered.
  if (c.padded) {
    // The length of plain is no multiple of the block size. For decryption it merely serves as a
    // ciphertext of the wrong length. OFB and CFB are skipped since they accept any length.
    const char* a = nullptr;
    Encrypt(unpadded, key, firstIv, plain, &a);
    EXPECT_EQ(ErrorCode(a), err::kEncryptFailed) << Show(a);
    EXPECT_EQ(ErrorCode(Decrypt(unpadded, key, firstIv, plain)),
              err::kDecryptFailed);
  }
}

// The columns follow CipherCase: our name, openssl's name, key length, block size, ecb, padded.
// For three-key DES in ECB mode openssl's name is "des-ede3", without a mode.
INSTANTIATE_TEST_SUITE_P(
    Ciphers, EveryCipher,
    testing::Values(
        CipherCase{"SEED-ECB", "seed-ecb", 16, 16, true, true},
        CipherCase{"SEED-CBC", "seed-cbc", 16, 16, false, true},
        CipherCase{"SEED-OFB", "seed-ofb", 16, 16, false, false},
        CipherCase{"SEED-CFB", "seed-cfb", 16, 16, false, false},
        CipherCase{"ARIA-128-ECB", "aria-128-ecb", 16, 16, true, true},
        CipherCase{"ARIA-128-CBC", "aria-128-cbc", 16, 16, false, true},
        CipherCase{"ARIA-128-OFB", "aria-128-ofb", 16, 16, false, false},
        CipherCase{"ARIA-128-CFB", "aria-128-cfb", 16, 16, false, false},
        CipherCase{"AES-128-ECB", "aes-128-ecb", 16, 16, true, true},
        CipherCase{"AES-128-CBC", "aes-128-cbc", 16, 16, false, true},
        CipherCase{"AES-128-OFB", "aes-128-ofb", 16, 16, false, false},
        CipherCase{"AES-128-CFB", "aes-128-cfb", 16, 16, false, false},
        CipherCase{"DES-ECB", "des-ecb", 8, 8, true, true},
        CipherCase{"DES-CBC", "des-cbc", 8, 8, false, true},
        CipherCase{"DES-OFB", "des-ofb", 8, 8, false, false},
        CipherCase{"DES-CFB", "des-cfb", 8, 8, false, false},
        CipherCase{"DES-EDE3-ECB", "des-ede3", 24, 8, true, true},
        CipherCase{"DES-EDE3-CBC", "des-ede3-cbc", 24, 8, false, true},
        CipherCase{"DES-EDE3-OFB", "des-ede3-ofb", 24, 8, false, false},
        CipherCase{"DES-EDE3-CFB", "des-ede3-cfb", 24, 8, false, false}),
    [](const testing::TestParamInfo<CipherCase>& p) {
      // GoogleTest allows only letters, digits and underscores in these names, so "SEED-ECB"
      // becomes "SEED_ECB".
      std::string name = p.param.algorithm;
      for (char& ch : name) {
        if (ch == '-') {
          ch = '_';
        }
      }
      return name;
    });

TEST(Ciphers, AlgorithmSpellings) {
  const std::string key16 = Bytes(16, 1);
  const std::string key24 = Bytes(24, 1);
  const std::string iv16 = Bytes(16, 2);
  const std::string iv8 = Bytes(8, 2);
  const std::string data = "spelling test data";
  struct Case {
    const char* algorithm;
    const char* sameAs;  // null: refused as unknown
    const std::string* key;
    const std::string* iv;
  };
  // Case and separators do not matter, a padding suffix is accepted, and ARIA or AES without a
  // size means 128 bits. Refused are a cipher without a mode, a mode without a cipher, and sizes,
  // modes or ciphers outside the supported set.
  const Case kCases[] = {
      {"seed-cbc", "SEED-CBC", &key16, &iv16},
      {"SEED/CBC/PKCS5Padding", "SEED-CBC", &key16, &iv16},
      {"seed_ecb", "SEED-ECB", &key16, &iv16},
      {"ARIA128-OFB", "ARIA-128-OFB", &key16, &iv16},
      {"ARIA/CFB", "ARIA-128-CFB", &key16, &iv16},
      {"AES/ECB/PKCS7Padding", "AES-128-ECB", &key16, &iv16},
      {"aes128cbc", "AES-128-CBC", &key16, &iv16},
      {"3DES-CBC", "DES-EDE3-CBC", &key24, &iv8},
      {"DESede/ECB/PKCS5Padding", "DES-EDE3-ECB", &key24, &iv8},
      {"TDES OFB", "DES-EDE3-OFB", &key24, &iv8},
      {"SEED", nullptr, &key16, &iv16},
      {"AES-256-CBC", nullptr, &key16, &iv16},
      {"AES-128-CTR", nullptr, &key16, &iv16},
      {"AES-128-GCM", nullptr, &key16, &iv16},
      {"RC4", nullptr, &key16, &iv16},
      {"CBC", nullptr, &key16, &iv16},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.algorithm);
    const char* a = nullptr;
    const std::string got = Encrypt(c.algorithm, *c.key, *c.iv, data, &a);
    if (c.sameAs == nullptr) {
      // The code must be that of an unknown cipher even where the key would also have the wrong
      // length, as with 16 bytes for AES-256.
      EXPECT_EQ(ErrorCode(a), err::kCipherUnknown) << Show(a);
      continue;
    }
    ASSERT_FALSE(got.empty()) << Show(a);
    // Equal ciphertext shows that the spelling selects the same cipher and mode, not merely one
    // that is accepted.
    EXPECT_EQ(got, Encrypt(c.sameAs, *c.key, *c.iv, data));
  }
}

TEST(Ciphers, EcbIgnoresTheIv) {
  const std::string key = Bytes(16, 3);
  const std::string data = "ecb ignores the iv";
  const std::string zero =
      Encrypt("AES-128-ECB", key, std::string(16, '\0'), data);
  EXPECT_EQ(Encrypt("AES-128-ECB", key, Bytes(16, 5), data), zero);
  // An empty IV is accepted in ECB mode, while the "no iv" case in Failures refuses it for OFB.
  EXPECT_EQ(Encrypt("AES-128-ECB", key, "", data), zero);
  // DES in ECB mode also receives the sixteen zero bytes.
  EXPECT_FALSE(
      Encrypt("DES-ECB", Bytes(8, 3), std::string(16, '\0'), data).empty());
}

TEST(Ciphers, Failures) {
  const std::string key = Bytes(16, 4);
  const std::string iv = Bytes(16, 5);
  const std::string cbc = Encrypt("SEED-CBC", key, iv, "some secret text!");
  // 17 characters pad to two blocks of 16. The cases below rely on this when they cut the text to
  // 31 bytes and change byte 31.
  ASSERT_EQ(cbc.size(), 32u);
  struct Case {
    const char* name;
    // Wrapped so that the call is made inside the loop, under its trace. The lambdas refer to the
    // local strings, which outlive them.
    std::function<const char*()> call;
    uint32_t code;
  };
  // A wrong key and a damaged block show up only through bad padding, as CBC carries no checksum.
  // Other bytes could by chance end in valid padding, so changing these inputs can change the
  // outcome.
  const Case kCases[] = {
      {"wrong key", [&] { return Decrypt("SEED-CBC", Bytes(16, 6), iv, cbc); },
       err::kDecryptFailed},
      {"partial block",
       [&] { return Decrypt("SEED-CBC", key, iv, cbc.substr(0, 31)); },
       err::kDecryptFailed},
      {"last block damaged",
       [&] {
         std::string bad = cbc;
         bad[31] ^= 0x55;
         return Decrypt("SEED-CBC", key, iv, bad);
       },
       err::kDecryptFailed},
      {"short key", [&] { return Decrypt("SEED-CBC", key.substr(1), iv, cbc); },
       err::kCipherKeyLength},
      {"two-key DES",
       [&] { return Decrypt("DES-EDE3-CBC", key, iv.substr(8), cbc); },
       err::kCipherKeyLength},
      {"short iv", [&] { return Decrypt("SEED-CBC", key, iv.substr(8), cbc); },
       err::kCipherIvLength},
      {"no iv", [&] { return Decrypt("AES-128-OFB", key, "", cbc); },
       err::kCipherIvLength},
      {"DES iv of 16",
       [&] { return Decrypt("DES-CBC", key.substr(8), iv, cbc); },
       err::kCipherIvLength},
      {"key not Base64",
       [&] { return ordinal_205("SEED-CBC", "a!", "AAAA", "AAAA"); },
       err::kInvalidBase64},
      {"iv not Base64",
       [&] {
         // The IV is refused for its encoding, before any length check. The key case above
         // likewise passes an IV of only three bytes, and the encoding error is still the one
         // expected.
         return ordinal_205("SEED-CBC", Base64(key).c_str(), "a!", "AAAA");
       },
       err::kInvalidBase64},
      {"data not Base64",
       [&] {
         // A single character holds six bits, too few for one byte.
         return ordinal_206("SEED-CBC", Base64(key).c_str(), Base64(iv).c_str(),
                            "A");
       },
       err::kInvalidBase64},
      {"empty data",
       [&] {
         return ordinal_205("SEED-CBC", Base64(key).c_str(), Base64(iv).c_str(),
                            "");
       },
       err::kInvalidArgument},
      {"null iv",
       [&] {
         // Null is an invalid argument, whereas an empty IV in the "no iv" case is reported as a
         // wrong length.
         return ordinal_205("SEED-CBC", Base64(key).c_str(), nullptr, "AAAA");
       },
       err::kInvalidArgument},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const char* a = c.call();
    EXPECT_EQ(ErrorCode(a), c.code) << Show(a);
  }
}

TEST(Ciphers, LargeData) {
  const std::string key = Bytes(16, 8);
  const std::string iv = Bytes(16, 9);
  const std::string data = Bytes(4 << 20, 1);
  const std::string cipher = Encrypt("ARIA-128-CBC", key, iv, data);
  // 4 << 20 is 4194304 bytes, a multiple of 16, so the padding is one whole extra block.
  ASSERT_EQ(cipher.size(), data.size() + 16);
  EXPECT_EQ(UnBase64(Member(Decrypt("ARIA-128-CBC", key, iv, cipher),
                            "symmetricDecryptWithKeyIV")),
            data);
}

}  // namespace
}  // namespace qor
