// Symmetric encryption through the exports: which lengths the library
// refuses, the Base64 texts the Engine receives, round trips of binary data
// and what a failure leaves behind.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/library_fixture.h"

namespace wendrel::testing {
namespace {

// Puts both symmetric exports through the same case tables, one Operation row per export, against
// a stub Engine that records its calls and gives canned answers. Run picks the export and hands it
// the fixture's out and outLength, which the tests share as state. A success is read with TakeOut,
// which releases the buffer and puts the marker values back; a failure is checked with
// ExpectOutUntouched, which relies on those markers. Return codes fall into two groups: 1050 and
// 1051 refuse the arguments silently, while an operation's own failure code comes with one
// diagnostic line on stdout.
constexpr int kEncryptOrdinal = 205;
constexpr int kDecryptOrdinal = 206;

// What differs between the two exports, as a caller sees it.
struct Operation {
  const char* name;
  // Selects the export in Run. It has to agree with ordinal and member, or the call counts and
  // canned answers would belong to the other export.
  bool encrypt;
  int ordinal;
  // The JSON member of the Engine's answer that carries the Base64 result.
  const char* member;
  // Returned when the arguments were accepted but no usable result came back.
  int32_t failureCode;
  // Starts the diagnostic line on stdout; the raw answer text follows it directly.
  const char* label;
};

// Some tests index this table directly, so encryption must stay at 0 and decryption at 1.
const Operation kOperations[] = {
    {"SymmetricEncrypt", true, kEncryptOrdinal, "symmetricEncryptWithKeyIV",
     3301, "SymmetricEncryptWithKeyIV : "},
    {"SymmetricDecrypt", false, kDecryptOrdinal, "symmetricDecryptWithKeyIV",
     3302, "SymmetricDecryptWithKeyIV : "},
};

// Gives the bytes 0, 1, 2 and so on, so a prefix of any length has a predictable Base64 text: the
// first 8 bytes encode to "AAECAwQFBgc=".
std::vector<unsigned char> Counting(size_t size) {
  std::vector<unsigned char> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<unsigned char>(i);
  }
  return bytes;
}

class SymmetricTest : public InitializedLibraryTest {
 protected:
  void SetUp() override {
    InitializedLibraryTest::SetUp();
    // Initialize itself calls the Engine, so its calls are dropped here; otherwise a test
    // expecting TotalCalls() to be 0 would fail.
    engine.ClearCalls();
  }

  // The caller's out arguments before the call; a failure must leave them.
  unsigned char sentinel = 0;
  // A non-null address the library cannot hand out as a result, so writing a null pointer or a new
  // buffer on failure both show up. The length -7 serves the same purpose.
  unsigned char* out = &sentinel;
  int32_t outLength = -7;

  // The short form passes the fixture's own out arguments; the longer overload exists so that
  // MissingArguments can pass null for either of them.
  int32_t Run(const Operation& operation, const char* algorithm,
              const unsigned char* key, int32_t keyLength,
              const unsigned char* iv, int32_t ivLength,
              const unsigned char* data, int32_t dataLength) {
    return Run(operation, algorithm, key, keyLength, iv, ivLength, data,
               dataLength, &out, &outLength);
  }
  int32_t Run(const Operation& operation, const char* algorithm,
              const unsigned char* key, int32_t keyLength,
              const unsigned char* iv, int32_t ivLength,
              const unsigned char* data, int32_t dataLength,
              unsigned char** outArg, int32_t* outLengthArg) {
    auto* fn = operation.encrypt ? api.SymmetricEncrypt : api.SymmetricDecrypt;
    return fn(algorithm, key, keyLength, iv, ivLength, data, dataLength, outArg,
              outLengthArg);
  }

  void ExpectOutUntouched() {
    EXPECT_EQ(out, &sentinel);
    EXPECT_EQ(outLength, -7);
  }

  // The bytes of a successful result, released.
  std::vector<unsigned char> TakeOut() {
    std::vector<unsigned char> bytes;
    // The sentinel is a member of the fixture, not library memory, so it must never reach MEMFree.
    // After a failed call the result is simply empty, and the caller's comparison fails instead of
    // the process crashing.
    if (out != &sentinel && out != nullptr && outLength > 0) {
      bytes.assign(out, out + outLength);
      api.MEMFree(out);
    }
    // Restores the markers so that the next call in a loop can again be checked with
    // ExpectOutUntouched.
    out = &sentinel;
    outLength = -7;
    return bytes;
  }

  // Despite the names, 64 and 32 bytes are held. Each case passes its own length and reads only a
  // prefix, the longest being a 50-byte key and a 20-byte IV, so a longer case needs larger
  // buffers here.
  const std::vector<unsigned char> key16 = Counting(64);
  const std::vector<unsigned char> iv16 = Counting(32);
  // Begins and ends with a zero byte and holds 0xff, so handling the data as a C string anywhere
  // on the way would lose bytes.
  const std::vector<unsigned char> sample = {0, 'a', 0, 0xff, 0};
};

// The rules follow the names found inside the algorithm text. SEED, ARIA and AES ask for a 16-byte
// key, and for a 16-byte IV in CBC, OFB and CFB; DES asks for an 8-byte IV in those modes and
// leaves the key alone. For example, "ARIA+DES" names no mode, so its 3-byte IV passes with a
// 16-byte key, while an 8-byte key is refused under the ARIA rule.
TEST_F(SymmetricTest, KeyAndIVLengthsForTheNamedCipherAndMode) {
  struct Case {
    const char* algorithm;
    int32_t keyLength;
    int32_t ivLength;
    int32_t code;
  };
  const Case kCases[] = {
      {"SEED-CBC", 16, 16, 0},
      {"SEED-CBC", 15, 16, 1051},
      {"SEED-CBC", 16, 8, 1051},
      {"SEED-CBC", 17, 17, 1051},
      {"SEED-ECB", 16, 0, 0},
      {"SEED-ECB", 16, 5, 0},
      // No mode named: the IV length is not judged.
      {"SEED", 16, 4, 0},
      {"SEED", 17, 4, 1051},
      {"ARIA-128-OFB", 16, 16, 0},
      {"ARIA-128-OFB", 16, 15, 1051},
      {"AES-128-CFB", 16, 16, 0},
      {"AES-128-CFB", 16, 8, 1051},
      {"SEED-OFB", 16, 0, 1051},
      {"AES-128-CBC", 16, 8, 1051},
      // The key is judged before the IV.
      {"AES-128-CBC", 15, 8, 1051},
      // Only 16-byte keys are known to the library for these ciphers.
      {"AES-256-CBC", 32, 16, 1051},
      {"DES-CBC", 8, 8, 0},
      {"DES-CBC", 8, 16, 1051},
      {"DES-OFB", 8, 7, 1051},
      {"DES-CFB", 8, 16, 1051},
      {"DES-EDE3-CBC", 24, 8, 0},
      // The DES key length is the Engine's to judge.
      {"DES-CFB", 3, 8, 0},
      {"DES-ECB", 3, 0, 0},
      {"DES", 5, 3, 0},
      // Lower case names nothing: everything is left to the Engine.
      {"seed-cbc", 3, 5, 0},
      {"aes-128-cbc", 1, 1, 0},
      {"des-cbc", 8, 16, 0},
      // Both kinds named: each rule applies, so no IV fits both in CBC.
      {"AES-DES-CBC", 16, 16, 1051},
      {"AES-DES-CBC", 16, 8, 1051},
      {"AES-DES-CBC", 15, 8, 1051},
      {"SEED/DES-ECB", 16, 0, 0},
      {"ARIA+DES", 16, 3, 0},
      {"ARIA+DES", 8, 3, 1051},
      {"BLOWFISH-CBC", 7, 3, 0},
  };
  for (const Operation& operation : kOperations) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(::testing::Message()
                   << operation.name << " " << c.algorithm << " key "
                   << c.keyLength << " iv " << c.ivLength);
      engine.ClearCalls();
      std::string stdoutText = CaptureStdout([&] {
        EXPECT_EQ(
            Run(operation, c.algorithm, key16.data(), c.keyLength, iv16.data(),
                c.ivLength, sample.data(), static_cast<int32_t>(sample.size())),
            c.code);
      });
      ExpectCode(c.code);
      if (c.code == 0) {
        // An ASSERT, because the next line reads the first recorded call and there must be one.
        ASSERT_EQ(engine.CallCount(operation.ordinal), 1);
        EXPECT_EQ(engine.Args(operation.ordinal, 0)[0], c.algorithm);
        // The stub's default answer gives the data back, so both operations return the sample.
        // Taking it also frees the buffer and resets the markers for the next row.
        EXPECT_EQ(TakeOut(), sample);
      } else {
        // Counts every Engine entry, not just this operation's, so a refusal may not even ask the
        // Engine for its last error.
        EXPECT_EQ(engine.TotalCalls(), 0);
        EXPECT_EQ(stdoutText, "");
        ExpectOutUntouched();
      }
    }
  }
}

TEST_F(SymmetricTest, TheEngineReceivesBase64Texts) {
  // Sixteen 0xff bytes encode to a text full of "/", which tests that end of the alphabet, and
  // they differ from what ECB sends, so a caller's IV leaking through in an ECB row would be
  // noticed.
  const std::vector<unsigned char> ones(16, 0xff);
  const char kZeroIV[] = "AAAAAAAAAAAAAAAAAAAAAA==";
  struct Case {
    const char* name;
    const char* algorithm;
    int32_t keyLength;
    const unsigned char* iv;
    int32_t ivLength;
    const char* keyText;
    const char* ivText;
  };
  // The lengths cover each kind of padding: 15 bytes give 20 characters and no "=", 16 give 24
  // ending in "==", and 8 give 12 ending in "=". The 50-byte key becomes 68 characters and the
  // 20-byte IV 28.
  const Case kCases[] = {
      {"16-byte key", "SEED-CBC", 16, iv16.data(), 16,
       "AAECAwQFBgcICQoLDA0ODw==", "AAECAwQFBgcICQoLDA0ODw=="},
      {"15-byte key", "BLOWFISH-CBC", 15, ones.data(), 16,
       "AAECAwQFBgcICQoLDA0O", "/////////////////////w=="},
      {"8-byte DES IV", "DES-CBC", 8, iv16.data(), 8,
       "AAECAwQFBgc=", "AAECAwQFBgc="},
      // ECB sends the 16 zero bytes whatever the caller passes.
      {"ECB, null IV", "SEED-ECB", 16, nullptr, 0,
       "AAECAwQFBgcICQoLDA0ODw==", kZeroIV},
      {"ECB, 16-byte IV", "AES-128-ECB", 16, ones.data(), 16,
       "AAECAwQFBgcICQoLDA0ODw==", kZeroIV},
      {"ECB, 3-byte IV", "ARIA-ECB", 16, ones.data(), 3,
       "AAECAwQFBgcICQoLDA0ODw==", kZeroIV},
      {"DES ECB", "DES-ECB", 8, ones.data(), 8, "AAECAwQFBgc=", kZeroIV},
      // Longer than any fixed field: encoded in full.
      {"50-byte key, 20-byte IV", "DES-EDE3-X", 50, iv16.data(), 20,
       "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDE=",
       "AAECAwQFBgcICQoLDA0ODxAREhM="},
  };
  for (const Operation& operation : kOperations) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(::testing::Message() << operation.name << " " << c.name);
      engine.ClearCalls();
      ASSERT_EQ(
          Run(operation, c.algorithm, key16.data(), c.keyLength, c.iv,
              c.ivLength, sample.data(), static_cast<int32_t>(sample.size())),
          0);
      ASSERT_EQ(engine.CallCount(operation.ordinal), 1);
      // Compares the whole argument list, so its order and its count of four are fixed too:
      // algorithm, key, IV, data. The sample 00 61 00 ff 00 splits into 00 61 00, giving "AGEA",
      // and ff 00, giving "/wA=".
      EXPECT_EQ(engine.Args(operation.ordinal, 0),
                (std::vector<std::optional<std::string>>{
                    c.algorithm, c.keyText, c.ivText, "AGEA/wA="}));
      EXPECT_EQ(TakeOut(), sample);
    }
  }
}

TEST_F(SymmetricTest, RoundTripsBinaryDataOfEveryPaddingLength) {
  // Sizes 1, 2 and 3 leave two, one and no padding characters; 4 and 5 repeat the first two cases
  // after a full group. The largest, 1048576 bytes, travels as 1398104 Base64 characters.
  for (size_t size : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5},
                      size_t{1000}, size_t{1 << 20}}) {
    SCOPED_TRACE(size);
    std::vector<unsigned char> plain(size, 0);
    // Only even positions are filled, always with an odd and therefore non-zero value: 11, 85, 159
    // at positions 0, 2, 4. Odd positions stay zero, so zero bytes are spread through the data.
    for (size_t i = 0; i < size; i += 2) {
      plain[i] = static_cast<unsigned char>(i * 37 + 11);
    }
    ASSERT_EQ(Run(kOperations[0], "SEED-CBC", key16.data(), 16, iv16.data(), 16,
                  plain.data(), static_cast<int32_t>(size)),
              0);
    // The stub adds no block padding, so the result is as long as the input. TakeOut resets
    // outLength afterwards, so the later length check can only see what decryption wrote.
    ASSERT_EQ(outLength, static_cast<int32_t>(size));
    std::vector<unsigned char> cipher = TakeOut();
    ASSERT_EQ(Run(kOperations[1], "SEED-CBC", key16.data(), 16, iv16.data(), 16,
                  cipher.data(), static_cast<int32_t>(cipher.size())),
              0);
    ExpectCode(0);
    EXPECT_EQ(outLength, static_cast<int32_t>(size));
    EXPECT_EQ(TakeOut(), plain);
  }
}

TEST_F(SymmetricTest, AnswersWithoutAResult) {
  struct Case {
    const char* name;
    std::optional<std::string> member;  // the member's JSON text, or none
    bool engineNull;
    bool lastErrorNull;
  };
  // Several of the bad texts start with "Zm9v", which alone decodes to "foo"; a decoder that
  // stopped at the first problem would return those three bytes. "Zh==" differs from the valid
  // "Zg==" only in bits that belong to no output byte. The line break and the NUL are JSON
  // escapes, so they appear only once the answer has been parsed.
  const Case kCases[] = {
      {"error answer", std::nullopt, false, false},
      {"empty member", "\"\"", false, false},
      // Not Base64: never a partial result.
      {"one character", "\"A\"", false, false},
      {"one character left over", "\"Zm9vY\"", false, false},
      {"character outside the alphabet", "\"Zm9v!A==\"", false, false},
      {"padding bits set", "\"Zh==\"", false, false},
      {"line break", "\"Zm9v\\nYmFy\"", false, false},
      {"NUL byte", "\"Zm9v\\u0000mFy\"", false, false},
      {"a number", "12", false, false},
      {"Engine gave nothing, error answer from 67", std::nullopt, true, false},
      {"no answer at all", std::nullopt, true, true},
  };
  for (const Operation& operation : kOperations) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(::testing::Message() << operation.name << " " << c.name);
      // Canned answers outlive a row. Without this, the null answer set for ordinal 67 by the last
      // row would carry over into the next operation.
      engine.ResetAnswers();
      std::string answer =
          c.member.has_value()
              ? "{\"" + std::string(operation.member) + "\":" + *c.member + "}"
              : std::string(
                    "{\"ERROR_CODE\":\"368709632\",\"ERROR_MESSAGE\":\"m\"}");
      std::string expectedLine;
      // When the operation's entry returns null, the library asks ordinal 67 for the text of the
      // diagnostic line. If that is null as well, the label stands alone.
      if (c.engineNull) {
        engine.SetAnswer(operation.ordinal, nullptr);
        if (c.lastErrorNull) {
          engine.SetAnswer(67, nullptr);
        } else {
          engine.SetAnswer(67, answer.c_str());
        }
        expectedLine =
            std::string(operation.label) + (c.lastErrorNull ? "" : answer);
      } else {
        engine.SetAnswer(operation.ordinal, answer.c_str());
        expectedLine = std::string(operation.label) + answer;
      }
      std::string stdoutText = CaptureStdout([&] {
        // The Engine's error number is not read: always the failure code.
        EXPECT_EQ(Run(operation, "SEED-CBC", key16.data(), 16, iv16.data(), 16,
                      sample.data(), static_cast<int32_t>(sample.size())),
                  operation.failureCode);
      });
      ExpectCode(operation.failureCode);
      EXPECT_EQ(stdoutText, expectedLine + "\n");
      ExpectOutUntouched();
    }
  }
}

// The Engine's Base64 may come without its padding, or with part of it.
TEST_F(SymmetricTest, AResultWithoutPaddingIsRead) {
  for (const Operation& operation : kOperations) {
    // Seven characters are one full group of four and three left over, which decode to 3 + 2 = 5
    // bytes with or without the final "=".
    for (const char* text : {"aGVsbG8", "aGVsbG8="}) {
      SCOPED_TRACE(::testing::Message() << operation.name << " " << text);
      const std::string answer =
          "{\"" + std::string(operation.member) + "\":\"" + text + "\"}";
      engine.SetAnswer(operation.ordinal, answer.c_str());
      EXPECT_EQ(Run(operation, "SEED-CBC", key16.data(), 16, iv16.data(), 16,
                    sample.data(), static_cast<int32_t>(sample.size())),
                0);
      ExpectCode(0);
      EXPECT_EQ(outLength, 5);
      const std::vector<unsigned char> bytes = TakeOut();
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");
    }
  }
}

TEST_F(SymmetricTest, FailureMessages) {
  // Valid JSON without the result member counts as a failure, which is the shortest way to reach
  // both messages.
  engine.SetAnswer(kEncryptOrdinal, "{}");
  engine.SetAnswer(kDecryptOrdinal, "{}");
  CaptureStdout([&] {
    Run(kOperations[0], "SEED-CBC", key16.data(), 16, iv16.data(), 16,
        sample.data(), 5);
  });
  // Read before the decryption call, because the last message is replaced by that call's own.
  EXPECT_EQ(LastMessage(), EucKr("대칭키 암호화에 실패하였습니다."));
  CaptureStdout([&] {
    Run(kOperations[1], "SEED-CBC", key16.data(), 16, iv16.data(), 16,
        sample.data(), 5);
  });
  EXPECT_EQ(LastMessage(), EucKr("대칭키 복호화에 실패하였습니다."));
}

// A length of 0 separates the two exports. Encryption lets it past the argument check, and the
// wrapper in front of the Engine answers with an error in the Engine's format, hence 3301 and a
// line on stdout. Decryption treats it as a missing argument, hence 1050 and silence. A negative
// length is refused with 1050 by both, as MissingArguments shows.
TEST_F(SymmetricTest, NoDataIsTheEnginesForEncryptionAndRefusedForDecryption) {
  std::string stdoutText = CaptureStdout([&] {
    EXPECT_EQ(Run(kOperations[0], "SEED-CBC", key16.data(), 16, iv16.data(), 16,
                  sample.data(), 0),
              3301);
  });
  EXPECT_EQ(stdoutText,
            "SymmetricEncryptWithKeyIV : {\"ERROR_CODE\" : \"341901312\","
            "\"ERROR_MESSAGE\" : \"[SymmetricEncryptData] data is empty.\"}\n");
  EXPECT_EQ(engine.CallCount(kEncryptOrdinal), 0);
  ExpectOutUntouched();

  stdoutText = CaptureStdout([&] {
    EXPECT_EQ(Run(kOperations[1], "SEED-CBC", key16.data(), 16, iv16.data(), 16,
                  sample.data(), 0),
              1050);
  });
  EXPECT_EQ(stdoutText, "");
  EXPECT_EQ(engine.CallCount(kDecryptOrdinal), 0);
  ExpectOutUntouched();
}

TEST_F(SymmetricTest, AMissingIVOutsideECBIsAnsweredByTheWrapper) {
  for (const Operation& operation : kOperations) {
    SCOPED_TRACE(operation.name);
    // Three ways for an IV to be missing: a null pointer with a plausible length, and a real
    // buffer with length 0 or -1.
    for (int32_t ivLength : {16, 0, -1}) {
      SCOPED_TRACE(ivLength);
      const unsigned char* iv = ivLength == 16 ? nullptr : iv16.data();
      std::string stdoutText = CaptureStdout([&] {
        // BLOWFISH has no length rule in the library, so the call gets as far as the wrapper. A
        // cipher such as SEED would be refused with 1051 for length 0 before that.
        EXPECT_EQ(Run(operation, "BLOWFISH-CBC", key16.data(), 16, iv, ivLength,
                      sample.data(), 5),
                  operation.failureCode);
      });
      // The decryption wrapper names the encryption wrapper too.
      EXPECT_EQ(stdoutText,
                std::string(operation.label) +
                    "{\"ERROR_CODE\" : \"341901312\",\"ERROR_MESSAGE\" : "
                    "\"[SymmetricEncryptData] iv is empty.\"}\n");
      EXPECT_EQ(engine.CallCount(operation.ordinal), 0);
      ExpectOutUntouched();
    }
  }
}

TEST_F(SymmetricTest, MissingArguments) {
  const unsigned char* k = key16.data();
  const unsigned char* i = iv16.data();
  const unsigned char* d = sample.data();
  struct Case {
    const char* name;
    const char* algorithm;
    const unsigned char* key;
    int32_t keyLength;
    const unsigned char* data;
    int32_t dataLength;
    bool withOut;
    bool withOutLength;
  };
  const Case kCases[] = {
      {"null algorithm", nullptr, k, 16, d, 5, true, true},
      {"empty algorithm", "", k, 16, d, 5, true, true},
      {"null key", "SEED-CBC", nullptr, 16, d, 5, true, true},
      {"key length 0", "SEED-CBC", k, 0, d, 5, true, true},
      {"key length -16", "SEED-CBC", k, -16, d, 5, true, true},
      {"null data", "SEED-CBC", k, 16, nullptr, 5, true, true},
      {"data length -1", "SEED-CBC", k, 16, d, -1, true, true},
      {"null out", "SEED-CBC", k, 16, d, 5, false, true},
      {"null out length", "SEED-CBC", k, 16, d, 5, true, false},
      // Refused as missing before the lengths are judged.
      {"null key and wrong IV", "SEED-CBC", nullptr, 16, d, 5, true, true},
  };
  for (const Operation& operation : kOperations) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(::testing::Message() << operation.name << " " << c.name);
      std::string stdoutText = CaptureStdout([&] {
        // Every row also passes a 3-byte IV, which SEED-CBC would refuse with 1051. Getting 1050
        // therefore shows that the check for missing arguments runs first.
        EXPECT_EQ(Run(operation, c.algorithm, c.key, c.keyLength, i, 3, c.data,
                      c.dataLength, c.withOut ? &out : nullptr,
                      c.withOutLength ? &outLength : nullptr),
                  1050);
      });
      ExpectCode(1050);
      EXPECT_EQ(stdoutText, "");
      ExpectOutUntouched();
    }
  }
  // The loops never clear the recorded calls, so this one check covers every row of both
  // operations.
  EXPECT_EQ(engine.TotalCalls(), 0);
}

using SymmetricBeforeInitializeTest = LibraryTest;

// Without Initialize, three calls fix the order of the checks. Valid arguments get as far as the
// missing bridge and return 1001; an 8-byte IV for SEED-CBC returns 1051 before that; a null key
// together with that wrong IV returns 1050, ahead of both.
TEST_F(SymmetricBeforeInitializeTest, ArgumentsAndLengthsComeBeforeTheBridge) {
  const std::vector<unsigned char> bytes = Counting(16);
  unsigned char sentinel = 0;
  unsigned char* out = &sentinel;
  int32_t outLength = -7;
  for (auto* fn : {api.SymmetricEncrypt, api.SymmetricDecrypt}) {
    EXPECT_EQ(fn("SEED-CBC", bytes.data(), 16, bytes.data(), 16, bytes.data(),
                 16, &out, &outLength),
              1001);
    ExpectCode(1001);
    EXPECT_EQ(fn("SEED-CBC", bytes.data(), 16, bytes.data(), 8, bytes.data(),
                 16, &out, &outLength),
              1051);
    ExpectCode(1051);
    EXPECT_EQ(fn("SEED-CBC", nullptr, 16, bytes.data(), 8, bytes.data(), 16,
                 &out, &outLength),
              1050);
    ExpectCode(1050);
  }
  // Checked once after all six calls, as none of them may write to the out arguments.
  EXPECT_EQ(out, &sentinel);
  EXPECT_EQ(outLength, -7);
}

}  // namespace
}  // namespace wendrel::testing
