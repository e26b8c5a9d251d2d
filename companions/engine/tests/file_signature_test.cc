// File signatures (ordinals 41 and 42): streaming, CP949 paths, the error
// numbers the library maps, and `openssl dgst` on our signature files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "core/errors.h"
#include "engine_test_support.h"
#include "entries/entries.h"

namespace qor {
namespace {

using test::ErrorCode;
using test::Material;
using test::Member;
using test::RunCommand;
using test::ShellQuote;
using test::Show;
using test::TempDir;

// Expected for a source or signature file that is missing, locked, or not a regular file, such as
// a folder, a FIFO or a device.
constexpr uint32_t kUnreadable = 368709632;  // 0x15FA1000
// Expected when the output file cannot be created, which includes an empty output name.
constexpr uint32_t kUnwritable = 368713728;  // 0x15FA2000

// 서명 (signature) in UTF-8 and in CP949.
const std::string kUtf8Name = "\xEC\x84\x9C\xEB\xAA\x85";
// Two bytes for each syllable where UTF-8 has three, so neither form occurs inside the other and a
// search can tell them apart.
const std::string kCp949Name = "\xBC\xAD\xB8\xED";

// Each test signs and verifies under a key loaded in SetUp and released in TearDown, with a folder
// of its own and a small source file. The key material itself is shared between tests.
class FileSignatures : public testing::Test {
 protected:
  void SetUp() override {
    const Material& m = material();
    // The two empty strings stand where a second certificate and key could go, so only the signing
    // pair is loaded.
    const char* id = ordinal_207(m.signCert.c_str(), m.signKey.c_str(), "", "",
                                 m.password.c_str());
    ASSERT_NE(id, nullptr) << Show(ordinal_67());
    id_ = id;
    source_ = dir_ / "source.txt";
    test::WriteFile(source_, "file content\n");
  }
  // googletest runs this even after a failed SetUp, in which case id_ is still empty.
  void TearDown() override { ordinal_4(id_.c_str()); }
  static const Material& material() { return test::SharedMaterial(); }

  // With "TRUE" the signature comes back as Base64 in the answer and `out` may be empty. With
  // "FALSE" it is written to `out`, and the answer holds that path.
  const char* Sign(const std::string& source, const std::string& out,
                   const char* beString, const char* algorithm = "SHA256") {
    return ordinal_41("SignCert", source.c_str(), out.c_str(), algorithm,
                      id_.c_str(), beString);
  }
  // The signature comes before the source, while Sign takes the source first. Both are strings, so
  // the compiler does not notice a swap.
  const char* Verify(const std::string& signature, const std::string& source,
                     const char* algorithm = "SHA256") {
    return ordinal_42("SignCert", signature.c_str(), source.c_str(), algorithm,
                      id_.c_str());
  }
  // `openssl dgst -verify` of a raw signature file.
  void ExpectOpensslVerifies(const std::string& signatureFile,
                             const std::string& source) {
    std::string out;
    std::string err;
    // openssl exits with 0 only if the signature matches. The digest is fixed to SHA-256, so this
    // suits signatures made with the default algorithm, and the file must hold raw bytes, not
    // Base64.
    EXPECT_EQ(
        RunCommand(ShellQuote(test::OpensslProgram()) +
                       " dgst -sha256 -verify " +
                       ShellQuote(test::PublicKeyPem(material(), dir_.path())) +
                       " -signature " + ShellQuote(signatureFile) + " " +
                       ShellQuote(source),
                   &out, &err),
        0)
        << out << err;
  }

  TempDir dir_;
  std::string id_;
  std::string source_;
};

TEST_F(FileSignatures, SignatureInTheAnswer) {
  for (const char* flag : {"TRUE", "true"}) {
    SCOPED_TRACE(flag);
    const char* a = Sign(source_, "", flag);
    const std::string sig = Member(a, "generateSignatureFile");
    ASSERT_FALSE(sig.empty()) << a;
    // The answer carries Base64, which openssl would not accept as a signature, so it is decoded
    // first.
    test::WriteFile(dir_ / "sig.bin", test::UnBase64(sig));
    ExpectOpensslVerifies(dir_ / "sig.bin", source_);
    // Signature files may hold the raw bytes or their Base64.
    test::WriteFile(dir_ / "sig.b64", sig + "\n");
    EXPECT_EQ(Member(Verify(dir_ / "sig.bin", source_), "verifySignatureFile"),
              "true");
    EXPECT_EQ(Member(Verify(dir_ / "sig.b64", source_), "verifySignatureFile"),
              "true");
  }
}

TEST_F(FileSignatures, SignatureWrittenToTheOutputFile) {
  // Both rounds use the same name, so the second one also shows that an existing output file can
  // be signed over.
  const std::string out = dir_ / "out.sig";
  for (const char* flag : {"FALSE", "false"}) {
    SCOPED_TRACE(flag);
    const char* a = Sign(source_, out, flag);
    EXPECT_EQ(Member(a, "generateSignatureFile"), out) << a;
    ExpectOpensslVerifies(out, source_);
    EXPECT_EQ(Member(Verify(out, source_), "verifySignatureFile"), "true");
  }
  // No temporary file is left beside the output.
  std::string listing;
  // The -A option lists names with a leading dot too, so a hidden temporary file would also be
  // found.
  RunCommand("ls -A " + ShellQuote(dir_.path()), &listing);
  EXPECT_EQ(listing.find(".XXXXXX"), std::string::npos);
  // The trailing dot matters: "out.sig" itself is expected in the listing, while "out.sig.abc"
  // would be a leftover.
  EXPECT_EQ(listing.find("out.sig."), std::string::npos) << listing;
}

TEST_F(FileSignatures, Cp949PathsAreConvertedAndOtherBytesKept) {
  const std::string utf8Source = dir_ / (kUtf8Name + ".txt");
  // Only the UTF-8 name exists on disk, so signing through the CP949 name can succeed only if the
  // Engine converts it.
  test::WriteFile(utf8Source, "korean name");
  const std::string cp949Source = dir_ / (kCp949Name + ".txt");
  const std::string cp949Out = dir_ / (kCp949Name + ".sig");
  const char* a = Sign(cp949Source, cp949Out, "FALSE");
  // The answer gives the path back as it came, in CP949.
  EXPECT_EQ(Member(a, "generateSignatureFile"), cp949Out) << a;
  // The output must appear under the converted name too, although the answer repeats the CP949
  // one.
  const std::string utf8Out = dir_ / (kUtf8Name + ".sig");
  ExpectOpensslVerifies(utf8Out, utf8Source);
  EXPECT_EQ(Member(Verify(cp949Out, cp949Source), "verifySignatureFile"),
            "true");

  // A name that is no CP949 is used byte for byte.
  const std::string raw = dir_ / "\xFF\xFE.bin";
  // 0xFF cannot start a CP949 character, so conversion fails for this name and the file is found
  // only if the bytes are kept.
  test::WriteFile(raw, "raw name");
  const std::string sig =
      Member(Sign(raw, "", "TRUE"), "generateSignatureFile");
  ASSERT_FALSE(sig.empty());
  test::WriteFile(dir_ / "raw.sig", test::UnBase64(sig));
  ExpectOpensslVerifies(dir_ / "raw.sig", raw);
}

TEST_F(FileSignatures, ErrorMessagesNameKoreanPathsInTheAnsiCodePage) {
  // The library reads this answer as CP949: the path in the message must be
  // the caller's CP949 bytes, not the UTF-8 name used to open it.
  const std::string missing = dir_ / (kCp949Name + ".txt");
  const char* a = Sign(missing, "", "TRUE");
  // Member's result is kept as a string here, so it can be compared with what ordinal_67 reports
  // afterwards.
  const std::string message = Member(a, "ERROR_MESSAGE");
  EXPECT_NE(message.find(kCp949Name), std::string::npos) << a;
  EXPECT_EQ(message.find(kUtf8Name), std::string::npos) << a;
  // The last-error entry says the same.
  EXPECT_EQ(Member(ordinal_67(), "ERROR_MESSAGE"), message);
}

TEST_F(FileSignatures, ErrorNumbers) {
  const std::string missing = dir_ / "missing.txt";
  const std::string goodSig = dir_ / "good.sig";
  // A valid signature comes first, so that the failing verifications below fail through the one
  // thing each case changes.
  ASSERT_FALSE(
      Member(Sign(source_, goodSig, "FALSE"), "generateSignatureFile").empty());
  test::WriteFile(dir_ / "garbage.sig", "not a signature");
  const std::string tampered = dir_ / "tampered.txt";
  // One byte longer than the signed "file content\n", and still readable, so the failure must be a
  // mismatch and not a read error.
  test::WriteFile(tampered, "file content!\n");
  // Nothing ever writes into the FIFO: an open that waits for a writer
  // would never return.
  const std::string fifo = dir_ / "fifo.sig";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::function<const char*()> call;
    uint32_t code;
  };
  // The calls are lambdas that run only in the loop below, after the alarm is set. They capture by
  // reference, so the paths above must outlive the table.
  const Case kCases[] = {
      {"missing source", [&] { return Sign(missing, "", "TRUE"); },
       kUnreadable},
      {"folder as source", [&] { return Sign(dir_.path(), "", "TRUE"); },
       kUnreadable},
      {"missing source on verify", [&] { return Verify(goodSig, missing); },
       kUnreadable},
      {"missing signature file", [&] { return Verify(missing, source_); },
       kUnreadable},
      {"FIFO as signature file", [&] { return Verify(fifo, source_); },
       kUnreadable},
      {"FIFO as source", [&] { return Sign(fifo, "", "TRUE"); }, kUnreadable},
      {"FIFO as source on verify", [&] { return Verify(goodSig, fifo); },
       kUnreadable},
      {"endless device as source",
       [&] { return Sign("/dev/zero", "", "TRUE"); }, kUnreadable},
      {"output in a missing folder",
       [&] { return Sign(source_, dir_ / "no/such/out.sig", "FALSE"); },
       kUnwritable},
      {"output is a folder",
       [&] { return Sign(source_, dir_.path(), "FALSE"); }, kUnwritable},
      {"no output name", [&] { return Sign(source_, "", "FALSE"); },
       kUnwritable},
      {"flag", [&] { return Sign(source_, "", "yes"); }, err::kInvalidArgument},
      {"empty flag", [&] { return Sign(source_, "", ""); },
       err::kInvalidArgument},
      {"changed file", [&] { return Verify(goodSig, tampered); },
       err::kSignatureInvalid},
      {"other digest", [&] { return Verify(goodSig, source_, "SHA512"); },
       err::kSignatureInvalid},
      {"garbage signature file",
       [&] { return Verify(dir_ / "garbage.sig", source_); },
       err::kSignatureInvalid},
      {"unknown algorithm", [&] { return Sign(source_, "", "TRUE", "MD4"); },
       err::kAlgorithmUnknown},
      {"unknown id",
       [&] {
         // "ab" was never given out as an id. The other arguments are good, so only the id can be
         // the cause.
         return ordinal_41("SignCert", source_.c_str(), "", "SHA256", "ab",
                           "TRUE");
       },
       err::kCertIdUnknown},
      {"null output name reads as empty",
       [&] {
         // A null pointer has to end in the same error as the "no output name" case, not in a
         // crash.
         return ordinal_41("SignCert", source_.c_str(), nullptr, "SHA256",
                           id_.c_str(), "FALSE");
       },
       kUnwritable},
  };
  // A call that blocks ends the test binary instead of hanging it.
  alarm(60);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const char* a = c.call();
    EXPECT_EQ(ErrorCode(a), c.code) << Show(a);
  }
  // Cancels the pending alarm, which would otherwise kill whichever later test is running when the
  // minute is over.
  alarm(0);
}

TEST_F(FileSignatures, UnreadableFile) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "file modes do not stop root";
  }
  const std::string locked = dir_ / "locked.txt";
  test::WriteFile(locked, "x");
  // Mode 0 takes even the owner's right to read. The file can still be deleted, since that depends
  // on the folder's permissions.
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  EXPECT_EQ(ErrorCode(Sign(locked, "", "TRUE")), kUnreadable);
}

// Peak resident memory in KiB since the last reset.
long PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The line looks like "VmHWM:    5120 kB". Dropping the six characters of the label leaves a
    // number that stol reads past the spaces, stopping at the unit, which gives 5120.
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  // Not a possible peak, so the caller can tell that there was no measurement.
  return -1;
}

// Writing 5 to clear_refs makes Linux set the peak back to the present resident size. The result
// is false if the file cannot be opened, and the caller then leaves out the memory check.
bool ResetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return clear.good();
}

TEST_F(FileSignatures, LargeFileIsStreamed) {
  // 256 MiB, mostly a hole, with data at both ends and in the middle.
  constexpr off_t kSize = off_t{256} << 20;
  const std::string big = dir_ / "big.bin";
  {
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Extends the empty file to its full size without writing data: the hole reads as zeros and
    // takes almost no disk space.
    ASSERT_EQ(ftruncate(fd, kSize), 0);
    // The offsets are 0, 134217728 and 268435451. The last write ends exactly at kSize, so the
    // file does not grow.
    for (off_t at : {off_t{0}, kSize / 2, kSize - 5}) {
      ASSERT_EQ(pwrite(fd, "bytes", 5, at), 5);
    }
    close(fd);
  }
  // The reset must come before the first reading. Otherwise an earlier, higher peak would hide
  // what signing adds.
  const bool measured = ResetPeakRss();
  const long before = PeakRssKiB();
  const std::string out = dir_ / "big.sig";
  const char* a = Sign(big, out, "FALSE");
  ASSERT_EQ(Member(a, "generateSignatureFile"), out) << a;
  // Where the peak cannot be reset or read, only the signature is checked. The limit of 32 * 1024
  // KiB is 32 MiB, an eighth of the file.
  if (measured && before > 0) {
    // Reading the file whole would need 256 MiB.
    EXPECT_LT(PeakRssKiB() - before, 32 * 1024);
  }
  // openssl hashes the file on its own, so a block skipped or read twice while streaming would
  // show here.
  ExpectOpensslVerifies(out, big);
  EXPECT_EQ(Member(Verify(out, big), "verifySignatureFile"), "true");

  // Opened without O_TRUNC, so the rest of the file stays as it was signed.
  const int fd = open(big.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // Turns the "b" in the middle into "B". The size and both ends stay the same, so only a
  // verification that reads the middle notices the change.
  ASSERT_EQ(pwrite(fd, "B", 1, kSize / 2), 1);
  close(fd);
  EXPECT_EQ(ErrorCode(Verify(out, big)), err::kSignatureInvalid);
}

}  // namespace
}  // namespace qor
