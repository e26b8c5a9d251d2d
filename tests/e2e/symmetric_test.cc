// Symmetric ciphers through the library with the real Engine: every cipher
// and mode encrypts binary data (NUL bytes included) to exactly what
// `openssl enc` makes with the same key and IV, and decrypts it back;
// corrupt ciphertext is refused where the mode can tell.
#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "e2e_support.h"

namespace wendrel::e2e {
namespace {

using namespace std::string_literals;

// Compares the library's symmetric ciphers with the openssl command line, for each pairing of the
// cipher and mode tables. SymmetricTest builds the library's algorithm text and openssl's cipher
// name from the same two rows, skips the pair when the local openssl does not list it, and
// compares the results as hex. Call is the one way into the library here, so its checks on the
// error code and the out arguments apply to every case. CipherSpellingTest holds the library
// against itself for other spellings, and against expected codes for refusals.
struct Cipher {
  const char* name;
  const char* text;     // the library's algorithm text before the mode
  const char* openssl;  // openssl enc's name before the mode
  // In bytes, as is blockSize, which is also the length of the IV.
  int keySize;
  int blockSize;
  bool legacy;  // lives in openssl's legacy provider
};

// The openssl column gets a dash and the lower-case mode, so "des-ede3" with CFB becomes
// "des-ede3-cfb". DesEde3 takes three 8-byte DES keys, hence 24 bytes, while its block stays at 8.
const Cipher kCiphers[] = {
    {"Seed", "SEED", "seed", 16, 16, true},
    {"Aria128", "ARIA-128", "aria-128", 16, 16, false},
    {"Aes128", "AES-128", "aes-128", 16, 16, false},
    {"Des", "DES", "des", 8, 8, true},
    {"DesEde3", "DES-EDE3", "des-ede3", 24, 8, false},
};

struct Mode {
  const char* name;
  bool padded;  // ECB and CBC carry PKCS #7 padding
  bool usesIV;
};

// The name goes unchanged into the library's algorithm text and the test's name, and in lower case
// into openssl's cipher name.
const Mode kModes[] = {
    {"ECB", true, false},
    {"CBC", true, true},
    {"OFB", false, true},
    {"CFB", false, true},
};

std::string Lower(std::string text) {
  for (char& c : text) {
    // The cast keeps a negative char from reaching tolower, where it would be undefined behaviour.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

// Naming a provider stops openssl from loading the default one by itself, so both are named. The
// leading blank lets the result be appended to a command as it is.
std::string Providers(bool legacy) {
  return legacy ? " -provider legacy -provider default" : "";
}

// Whether the local openssl has the cipher (openssl's name, any case).
bool OpensslHas(const std::string& name, bool legacy) {
  // One listing per provider choice, kept for the whole run. A failed listing is kept too, as
  // empty text, so its ciphers count as absent and their tests are skipped.
  static std::map<bool, std::string> listed;
  if (listed.count(legacy) == 0) {
    CommandResult result =
        Shell(Openssl() + " list -cipher-algorithms" + Providers(legacy));
    listed[legacy] = result.status == 0 ? Upper(result.out) : "";
  }
  std::istringstream words(listed[legacy]);
  for (std::string word; words >> word;) {
    // Whole words are compared, so a longer name that merely starts with this one does not count.
    if (word == Upper(name)) {
      return true;
    }
  }
  return false;
}

// Bytes from 0 up, NUL first, then wrapping: NUL recurs in longer data.
std::string Counting(size_t size, unsigned char first, unsigned char step) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    // The cast keeps the low 8 bits: first 0xF7 and step 0x11 give F7, 08, 19. With an odd step a
    // value comes back only after 256 bytes.
    bytes[i] = static_cast<char>(first + step * i);
  }
  return bytes;
}

class CipherTest : public E2eTest {
 protected:
  // The code starts at -1, so an outcome never filled in does not pass for success.
  struct Outcome {
    int32_t code = -1;
    std::string bytes;
  };

  Outcome Call(bool encrypt, const std::string& algorithm,
               const std::string& key, const std::string& iv,
               const std::string& data) {
    // The address of this local and the length -7 are values no successful call would give back,
    // so they show whether the library wrote to the out arguments.
    unsigned char sentinel = 0;
    unsigned char* out = &sentinel;
    int32_t outLength = -7;
    auto bytes = [](const std::string& s) {
      return reinterpret_cast<const unsigned char*>(s.data());
    };
    auto length = [](const std::string& s) {
      return static_cast<int32_t>(s.size());
    };
    Outcome outcome;
    // Both exports take the same arguments, so one call serves both directions. An empty IV is
    // passed as a null pointer with length 0.
    outcome.code = (encrypt ? api.SymmetricEncrypt : api.SymmetricDecrypt)(
        algorithm.c_str(), bytes(key), length(key),
        iv.empty() ? nullptr : bytes(iv), length(iv), bytes(data), length(data),
        &out, &outLength);
    EXPECT_EQ(api.GetLastErrorCode(), outcome.code);
    if (outcome.code == 0) {
      EXPECT_NE(out, &sentinel);
      EXPECT_GE(outLength, 0);
      // Copied by length, since the bytes may hold NULs, and before MEMFree gives the buffer back.
      outcome.bytes.assign(reinterpret_cast<char*>(out),
                           static_cast<size_t>(outLength));
      api.MEMFree(out);
    } else {
      // A failure leaves the caller's out arguments alone.
      EXPECT_EQ(out, &sentinel);
      EXPECT_EQ(outLength, -7);
    }
    return outcome;
  }

  // What openssl enc makes of the data.
  std::string OpensslEncrypt(const std::string& name, bool legacy,
                             const std::string& key, const std::string& iv,
                             const std::string& data) {
    // The data travels in files because NUL bytes cannot be passed on a command line; the key and
    // IV go as hex.
    const std::string work = NewFolder("enc");
    WriteFile(work + "/plain", data);
    // With -K openssl takes the key as given and derives none from a password. The IV option is
    // left out when the IV is empty, as for ECB.
    CommandResult result =
        Shell(Openssl() + " enc -e -" + name + Providers(legacy) + " -K " +
              Hex(key) + (iv.empty() ? "" : " -iv " + Hex(iv)) + " -in " +
              Quote(work + "/plain") + " -out " + Quote(work + "/cipher"));
    EXPECT_EQ(result.status, 0) << result.err;
    return ReadFile(work + "/cipher");
  }
};

class SymmetricTest
    : public CipherTest,
      public ::testing::WithParamInterface<std::tuple<Cipher, Mode>> {};

TEST_P(SymmetricTest, MatchesOpensslAndRoundTrips) {
  const auto& [cipher, mode] = GetParam();
  const std::string opensslName =
      std::string(cipher.openssl) + "-" + Lower(mode.name);
  // The check comes first, so a cipher the local openssl lacks shows as skipped and not as failed.
  if (!OpensslHas(opensslName, cipher.legacy)) {
    GTEST_SKIP() << "the local openssl has no " << opensslName;
  }
  const std::string algorithm = std::string(cipher.text) + "-" + mode.name;
  const std::string key =
      Counting(static_cast<size_t>(cipher.keySize), 0x00, 0x35);
  const std::string iv =
      mode.usesIV ? Counting(static_cast<size_t>(cipher.blockSize), 0xF7, 0x11)
                  : "";
  const size_t block = static_cast<size_t>(cipher.blockSize);
  // The sizes are 1, 37, 48 and 4101 bytes. 48 is a whole number of blocks for both block sizes,
  // the case where padding must add a full block.
  const struct {
    const char* name;
    std::string data;
  } kData[] = {
      {"one NUL byte", std::string(1, '\0')},
      {"NULs inside, partial block", Counting(37, 0x00, 0x07)},
      {"whole blocks, NUL at both ends", std::string(1, '\0') +
                                             Counting(3 * 16 - 2, 0x41, 0x01) +
                                             std::string(1, '\0')},
      {"long", Counting(4096 + 5, 0x00, 0x01)},
  };
  for (const auto& d : kData) {
    SCOPED_TRACE(d.name);
    const Outcome encrypted = Call(true, algorithm, key, iv, d.data);
    ASSERT_EQ(encrypted.code, 0) << LastError();
    EXPECT_EQ(Hex(encrypted.bytes),
              Hex(OpensslEncrypt(opensslName, cipher.legacy, key, iv, d.data)));
    // Padding adds at least one byte: with 16-byte blocks 37 bytes become (2 + 1) * 16 = 48, and
    // 48 become 64. The other modes keep the length.
    const size_t expectedSize =
        mode.padded ? (d.data.size() / block + 1) * block : d.data.size();
    EXPECT_EQ(encrypted.bytes.size(), expectedSize);

    const Outcome decrypted = Call(false, algorithm, key, iv, encrypted.bytes);
    ASSERT_EQ(decrypted.code, 0) << LastError();
    EXPECT_EQ(Hex(decrypted.bytes), Hex(d.data));

    // One byte short: a partial block that a padded mode refuses, and a
    // shorter plaintext in a stream mode.
    const std::string cut =
        encrypted.bytes.substr(0, encrypted.bytes.size() - 1);
    // Only the one-byte text in an unpadded mode gets here, as its ciphertext is a single byte.
    if (cut.empty()) {
      continue;
    }
    const Outcome shortened = Call(false, algorithm, key, iv, cut);
    if (mode.padded) {
      EXPECT_EQ(shortened.code, kDecryptFailed);
    } else {
      ASSERT_EQ(shortened.code, 0) << LastError();
      // In OFB and CFB a plaintext byte does not depend on later ciphertext, so all that remains
      // must still decrypt correctly.
      EXPECT_EQ(Hex(shortened.bytes), Hex(d.data.substr(0, cut.size())));
    }
  }
}

// The opposite direction: openssl encrypts and the library alone decrypts, so a mistake shared by
// the library's two directions cannot cancel out.
TEST_P(SymmetricTest, DecryptsWhatOpensslEncrypts) {
  const auto& [cipher, mode] = GetParam();
  const std::string opensslName =
      std::string(cipher.openssl) + "-" + Lower(mode.name);
  if (!OpensslHas(opensslName, cipher.legacy)) {
    GTEST_SKIP() << "the local openssl has no " << opensslName;
  }
  const std::string key =
      Counting(static_cast<size_t>(cipher.keySize), 0xA5, 0x3B);
  const std::string iv =
      Counting(static_cast<size_t>(cipher.blockSize), 0x00, 0x29);
  // The s suffix keeps the NULs, where a plain literal would end at the first. The total is 20 +
  // 61 = 81 bytes, a partial last block for either block size.
  const std::string data = "\0\0openssl made this\0"s + Counting(61, 0x80, 3);
  const std::string ciphertext = OpensslEncrypt(opensslName, cipher.legacy, key,
                                                mode.usesIV ? iv : "", data);
  // OpensslEncrypt notes a failed command but still returns, so the test stops here if there is
  // nothing to decrypt.
  ASSERT_FALSE(ciphertext.empty());
  // The algorithm text in lower case works as well. The library puts its
  // zero IV in only where the text says "ECB" in capitals, so the caller's
  // IV goes along here, and ECB ignores it.
  const std::string algorithm =
      Lower(std::string(cipher.text) + "-" + mode.name);
  const Outcome decrypted = Call(false, algorithm, key, iv, ciphertext);
  ASSERT_EQ(decrypted.code, 0) << LastError();
  EXPECT_EQ(Hex(decrypted.bytes), Hex(data));
}

// Five ciphers by four modes give 20 pairs, named like "Seed_ECB". GoogleTest allows no dashes in
// these names, which is why the tables have a separate name column.
INSTANTIATE_TEST_SUITE_P(E2e, SymmetricTest,
                         ::testing::Combine(::testing::ValuesIn(kCiphers),
                                            ::testing::ValuesIn(kModes)),
                         [](const auto& p) {
                           return std::string(std::get<0>(p.param).name) + "_" +
                                  std::get<1>(p.param).name;
                         });

// Other spellings of an algorithm give the same ciphertext as its plain
// name.
class CipherSpellingTest : public CipherTest {};

TEST_F(CipherSpellingTest, SpellingsAgreeWithThePlainName) {
  const struct {
    const char* spelling;
    const char* plain;
    int keySize;
    int ivSize;
  } kSpellings[] = {
      {"SEED/CBC/PKCS5Padding", "SEED-CBC", 16, 16},
      {"aria128_ofb", "ARIA-128-OFB", 16, 16},
      {"AES128ECB", "AES-128-ECB", 16, 0},
      {"3DES-CBC", "DES-EDE3-CBC", 24, 8},
      {"TripleDES/CFB", "DES-EDE3-CFB", 24, 8},
      {"DES ECB PKCS7", "DES-ECB", 8, 0},
  };
  // 45 bytes fill no whole number of 8-byte or 16-byte blocks, so the last block is partial.
  const std::string data = Counting(45, 0x00, 0x0D);
  for (const auto& s : kSpellings) {
    SCOPED_TRACE(s.spelling);
    const std::string key =
        Counting(static_cast<size_t>(s.keySize), 0x01, 0x17);
    // Size 0 gives an empty IV, which Call passes on as null.
    const std::string iv = Counting(static_cast<size_t>(s.ivSize), 0x00, 0x05);
    const Outcome plain = Call(true, s.plain, key, iv, data);
    ASSERT_EQ(plain.code, 0) << LastError();
    const Outcome spelled = Call(true, s.spelling, key, iv, data);
    ASSERT_EQ(spelled.code, 0) << LastError();
    EXPECT_EQ(Hex(spelled.bytes), Hex(plain.bytes));
  }
}

// Call also checks that each refusal leaves the out arguments untouched. The codes differ by case:
// AES-256 with a key of its proper 32 bytes is an invalid argument, the other three are failed
// encryptions.
TEST_F(CipherSpellingTest, UnknownCiphersAndWrongLengthsAreRefused) {
  const std::string data = "data";
  const struct {
    const char* name;
    const char* algorithm;
    std::string key, iv;
    int32_t code;
  } kRefusals[] = {
      {"no mode", "SEED", std::string(16, 'k'), std::string(16, 'i'),
       kEncryptFailed},
      {"other key size", "AES-256-CBC", std::string(32, 'k'),
       std::string(16, 'i'), kInvalidArgument},
      {"other mode", "AES-128-GCM", std::string(16, 'k'), std::string(16, 'i'),
       kEncryptFailed},
      {"three-key DES with a short key", "DES-EDE3-CBC", std::string(16, 'k'),
       std::string(8, 'i'), kEncryptFailed},
  };
  for (const auto& r : kRefusals) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Call(true, r.algorithm, r.key, r.iv, data).code, r.code);
  }
}

}  // namespace
}  // namespace wendrel::e2e
