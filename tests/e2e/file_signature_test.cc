// File signatures through the library with the real Engine: both beString
// modes, each signature checked by `openssl dgst -verify`, a file far larger
// than could be read whole signed in constant memory, paths in Korean in
// both charsets, and missing or unwritable files.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "e2e_support.h"

namespace wendrel::e2e {
namespace {

namespace fs = std::filesystem;

// Bytes of every value, NUL included, in an order without short period.
std::string Binary(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 0x2545F491u;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Over three 64 KiB pieces, and not a whole number of them.
constexpr size_t kSourceSize = 3 * 64 * 1024 + 4321;

class FileSignatureTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (HasFatalFailure()) {
      return;
    }
    LoadDefault();
    dir = NewFolder("files");
    source = dir + "/source.bin";
    WriteFile(source, Binary(kSourceSize));
  }

  // Whether openssl accepts the raw signature in signaturePath.
  static bool OpensslVerifies(const char* digest, const std::string& file,
                              const std::string& signaturePath) {
    CommandResult result =
        Shell(Openssl() + " dgst " + digest + " -verify " +
              Quote(DefaultMaterial().publicKeyPath) + " -signature " +
              Quote(signaturePath) + " " + Quote(file));
    return result.status == 0;
  }

  std::string dir;
  std::string source;
};

struct Mode {
  const char* name;
  const char* beString;
  bool inAnswer;  // TRUE: the answer carries the signature
};

const Mode kModes[] = {
    {"UpperTrue", "TRUE", true},
    {"LowerTrue", "true", true},
    {"UpperFalse", "FALSE", false},
    {"LowerFalse", "false", false},
};

struct FileAlgorithm {
  const char* text;
  const char* digest;
};

const FileAlgorithm kFileAlgorithms[] = {
    {"SHA256", "-sha256"},
    {"SHA1", "-sha1"},
    {"sha512", "-sha512"},
};

void PrintTo(const Mode& mode, std::ostream* os) { *os << mode.beString; }

class FileModeTest : public FileSignatureTest,
                     public ::testing::WithParamInterface<Mode> {};

TEST_P(FileModeTest, OpensslVerifiesAndSoDoesTheLibrary) {
  const Mode& mode = GetParam();
  for (const FileAlgorithm& algorithm : kFileAlgorithms) {
    SCOPED_TRACE(algorithm.text);
    const std::string out = dir + "/" + algorithm.text + ".sig";
    const std::string answer = Take(api.GenerateDigitalSignatureFile(
        algorithm.text, mode.beString, source.c_str(),
        mode.inAnswer ? "" : out.c_str()));
    ASSERT_FALSE(answer.empty()) << LastError();
    EXPECT_EQ(api.GetLastErrorCode(), 0);
    // Where the signature went, as raw bytes and as its Base64 text.
    std::string raw;
    if (mode.inAnswer) {
      EXPECT_FALSE(fs::exists(out));
      raw = UnBase64(answer);
      WriteFile(out, raw);
    } else {
      EXPECT_EQ(answer, out);
      raw = ReadFile(out);
    }
    ASSERT_EQ(raw.size(), 256u);
    EXPECT_TRUE(OpensslVerifies(algorithm.digest, source, out));
    const std::string base64Path = out + ".b64";
    // The Base64 text with line breaks.
    std::string text = Base64(raw);
    for (size_t at = 64; at < text.size(); at += 65) {
      text.insert(at, "\n");
    }
    WriteFile(base64Path, text + "\n");
    for (const std::string& signaturePath : {out, base64Path}) {
      SCOPED_TRACE(signaturePath);
      EXPECT_EQ(api.VerifyDigitalSignatureFile(algorithm.text, source.c_str(),
                                               signaturePath.c_str()),
                0)
          << LastError();
    }

    // A byte changed past the first piece: neither accepts it any more.
    std::string changed = ReadFile(source);
    changed[kSourceSize - 100] =
        static_cast<char>(changed[kSourceSize - 100] ^ 1);
    const std::string changedPath = dir + "/changed.bin";
    WriteFile(changedPath, changed);
    EXPECT_FALSE(OpensslVerifies(algorithm.digest, changedPath, out));
    EXPECT_EQ(api.VerifyDigitalSignatureFile(algorithm.text,
                                             changedPath.c_str(), out.c_str()),
              kFileVerifyFailed);
  }
}

INSTANTIATE_TEST_SUITE_P(E2e, FileModeTest, ::testing::ValuesIn(kModes),
                         [](const auto& p) { return p.param.name; });

TEST_F(FileSignatureTest, BothModesGiveTheSameSignature) {
  const std::string out = dir + "/file.sig";
  const std::string inAnswer = Take(
      api.GenerateDigitalSignatureFile("SHA256", "TRUE", source.c_str(), ""));
  ASSERT_FALSE(inAnswer.empty()) << LastError();
  ASSERT_EQ(Take(api.GenerateDigitalSignatureFile("SHA256", "FALSE",
                                                  source.c_str(), out.c_str())),
            out)
      << LastError();
  EXPECT_EQ(ReadFile(out), UnBase64(inAnswer));
  // And it is the signature of the file's bytes as a text.
  const std::string text = "file text \"signed\" \\ twice\n";
  const std::string textPath = dir + "/text.txt";
  WriteFile(textPath, text);
  EXPECT_EQ(Take(api.GenerateDigitalSignatureFile("SHA256", "TRUE",
                                                  textPath.c_str(), "")),
            Take(api.GenerateDigitalSignature("SHA256", text.c_str())));
}

TEST_F(FileSignatureTest, MissingAndUnwritableFiles) {
  const std::string missing = dir + "/missing.bin";
  const std::string signature = dir + "/source.sig";
  ASSERT_EQ(Take(api.GenerateDigitalSignatureFile(
                "SHA256", "FALSE", source.c_str(), signature.c_str())),
            signature)
      << LastError();
  const std::string noFolder = dir + "/no/such/folder/out.sig";

  const struct {
    const char* name;
    std::string beString, source, out;
    int32_t code;
  } kGenerate[] = {
      {"missing source, TRUE", "TRUE", missing, "", kFileAccessFailed},
      {"missing source, FALSE", "FALSE", missing, dir + "/x.sig",
       kFileAccessFailed},
      {"folder as source", "TRUE", dir, "", kFileAccessFailed},
      {"output in a missing folder", "FALSE", source, noFolder,
       kFileWriteFailed},
      {"output is a folder", "FALSE", source, dir, kFileWriteFailed},
  };
  for (const auto& c : kGenerate) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        Take(api.GenerateDigitalSignatureFile("SHA256", c.beString.c_str(),
                                              c.source.c_str(), c.out.c_str())),
        "");
    EXPECT_EQ(api.GetLastErrorCode(), c.code) << LastError();
  }
  EXPECT_FALSE(fs::exists(noFolder));

  const struct {
    const char* name;
    std::string source, signature;
  } kVerify[] = {
      {"missing source", missing, signature},
      {"missing signature file", source, dir + "/missing.sig"},
      {"folder as signature file", source, dir},
  };
  for (const auto& c : kVerify) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(api.VerifyDigitalSignatureFile("SHA256", c.source.c_str(),
                                             c.signature.c_str()),
              kFileAccessFailed);
    EXPECT_EQ(api.GetLastErrorCode(), kFileAccessFailed);
  }
}

// Korean file names, given in the charset of the caller's texts.
TEST_F(FileSignatureTest, KoreanPathsInEitherCharset) {
  const std::string sourceName =
      "\xec\x84\x9c\xeb\xaa\x85 \xeb\x8c\x80\xec\x83\x81.bin";  // "서명 대상"
  const std::string outName = "\xec\x84\x9c\xeb\xaa\x85.sig";  // "서명"
  const struct {
    const char* charset;
    bool eucKr;
  } kCharsets[] = {{"UTF-8", false}, {"EUC-KR", true}};
  for (const auto& c : kCharsets) {
    SCOPED_TRACE(c.charset);
    ASSERT_EQ(api.SetCharset(c.charset, c.charset), 0u);
    const std::string sub = NewFolder("korean");
    const std::string sourceUtf8 = sub + "/" + sourceName;
    const std::string outUtf8 = sub + "/" + outName;
    fs::copy_file(source, sourceUtf8);
    const std::string sourceGiven = c.eucKr ? EucKr(sourceUtf8) : sourceUtf8;
    const std::string outGiven = c.eucKr ? EucKr(outUtf8) : outUtf8;
    EXPECT_EQ(Take(api.GenerateDigitalSignatureFile(
                  "SHA256", "FALSE", sourceGiven.c_str(), outGiven.c_str())),
              outGiven)
        << LastError();
    ASSERT_TRUE(fs::exists(outUtf8));
    EXPECT_TRUE(OpensslVerifies("-sha256", sourceUtf8, outUtf8));
    EXPECT_EQ(api.VerifyDigitalSignatureFile("SHA256", sourceGiven.c_str(),
                                             outGiven.c_str()),
              0)
        << LastError();
  }
}

// A UTF-8 path that CP949 cannot hold would reach the Engine as "caf?.txt"
// and sign, verify or write that file instead: it is refused, and nothing
// under the changed name is read or written.
TEST_F(FileSignatureTest, UnconvertiblePathsOpenNoOtherFile) {
  ASSERT_EQ(api.SetCharset("UTF-8", "UTF-8"), 0u);
  const std::string sub = NewFolder("unconvertible");
  const std::string wanted = sub + "/caf\xc3\xa9.txt";  // "café.txt"
  const std::string replaced = sub + "/caf?.txt";
  fs::copy_file(source, wanted);
  fs::copy_file(source, replaced);
  const std::string replacedSig = sub + "/caf?.sig";
  ASSERT_EQ(Take(api.GenerateDigitalSignatureFile(
                "SHA256", "FALSE", replaced.c_str(), replacedSig.c_str())),
            replacedSig)
      << LastError();
  auto listing = [&] {
    std::string names;
    for (const auto& entry : fs::directory_iterator(sub)) {
      names += entry.path().filename().string() + "\n";
    }
    return names;
  };
  const std::string before = listing();

  EXPECT_EQ(Take(api.GenerateDigitalSignatureFile("SHA256", "TRUE",
                                                  wanted.c_str(), nullptr)),
            "");
  EXPECT_EQ(api.GetLastErrorCode(), kFileAccessFailed);
  const std::string wantedSig = sub + "/caf\xc3\xa9.sig";
  EXPECT_EQ(Take(api.GenerateDigitalSignatureFile(
                "SHA256", "FALSE", source.c_str(), wantedSig.c_str())),
            "");
  EXPECT_EQ(api.GetLastErrorCode(), kInvalidArgument);
  // "caf?.sig" verifies "caf?.txt"; asked about "café.txt" it must not.
  EXPECT_EQ(api.VerifyDigitalSignatureFile("SHA256", wanted.c_str(),
                                           replacedSig.c_str()),
            kFileAccessFailed);
  EXPECT_EQ(api.VerifyDigitalSignatureFile("SHA256", replaced.c_str(),
                                           wantedSig.c_str()),
            kFileAccessFailed);
  EXPECT_EQ(listing(), before);
  EXPECT_EQ(ReadFile(replacedSig).size(), 256u);
}

// The peak resident size of this process, in KiB.
long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A file of over 3 GiB, sparse but for a few blocks: one at the start, one
// past 2 GiB and one at the very end.
TEST_F(FileSignatureTest, HugeFileIsSignedInConstantMemory) {
  constexpr off_t kHugeSize = (off_t{3} << 30) + 12345;
  const std::string huge = dir + "/huge.bin";
  {
    int fd = open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, kHugeSize), 0);
    const std::string block = Binary(4096);
    for (off_t at : {off_t{0}, (off_t{2} << 30) + 777, kHugeSize - 4096}) {
      ASSERT_EQ(pwrite(fd, block.data(), block.size(), at),
                static_cast<ssize_t>(block.size()));
    }
    close(fd);
  }
  const std::string out = dir + "/huge.sig";
  const long before = PeakKiB();
  const std::string signature = Take(
      api.GenerateDigitalSignatureFile("SHA256", "TRUE", huge.c_str(), ""));
  ASSERT_FALSE(signature.empty()) << LastError();
  WriteFile(out, UnBase64(signature));
  EXPECT_EQ(api.VerifyDigitalSignatureFile("SHA256", huge.c_str(), out.c_str()),
            0)
      << LastError();
  const long grown = PeakKiB() - before;
  EXPECT_LT(grown, 64 * 1024)
      << "peak resident size grew by " << grown << " KiB";
  // Every byte went into the digest.
  EXPECT_TRUE(OpensslVerifies("-sha256", huge, out));
  fs::remove(huge);
}

}  // namespace
}  // namespace wendrel::e2e
