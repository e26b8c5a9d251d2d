// The diagnostic lines on a descriptor the host names, or on standard
// error: the exact line arrives there, and nothing on standard output.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/library_fixture.h"
#include "support/test_platform.h"

namespace wendrel::testing {
namespace {

constexpr const char* kFailureLine =
    "GenerateDigitalSignature : {\"ERROR_CODE\" : \"341901312\","
    "\"ERROR_MESSAGE\" : \"[GenerateSignatureData] algorithm is empty.\"}\n";

std::string ReadAvailable(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

class DiagnosticDescriptorTest : public LibraryTest {
 protected:
  void TearDown() override {
    SetDiagnosticSetting(nullptr);
    LibraryTest::TearDown();
  }

  void FailOnce(const char* setting) {
    SetDiagnosticSetting(setting);
    ASSERT_EQ(api.Initialize(), 0u) << "code " << api.GetLastErrorCode();
    LoadStubCert();
    stdoutText = CaptureStdout(
        [&] { EXPECT_EQ(api.GenerateDigitalSignature("", "hello"), nullptr); });
    ExpectCode(3101);
  }

  std::string stdoutText;
};

TEST_F(DiagnosticDescriptorTest, TheHostsDescriptorGetsTheLine) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  std::string setting = "fd:" + std::to_string(fds[1]);
  FailOnce(setting.c_str());
  EXPECT_EQ(stdoutText, "");
  EXPECT_EQ(ReadAvailable(fds[0]), kFailureLine);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(DiagnosticDescriptorTest, StandardErrorGetsTheLine) {
  std::fflush(stderr);
  char path[] = "/tmp/wendrel-stderr-XXXXXX";
  int capture = mkstemp(path);
  ASSERT_GE(capture, 0);
  unlink(path);
  int saved = dup(STDERR_FILENO);
  dup2(capture, STDERR_FILENO);
  FailOnce("stderr");
  dup2(saved, STDERR_FILENO);
  close(saved);
  lseek(capture, 0, SEEK_SET);
  EXPECT_EQ(stdoutText, "");
  EXPECT_EQ(ReadAvailable(capture), kFailureLine);
  close(capture);
}

TEST_F(DiagnosticDescriptorTest, AClosedDescriptorLosesOnlyTheLine) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  close(fds[1]);
  // Nothing open at that number: the write fails quietly, the call still
  // reports its own failure, and standard output stays clean.
  std::string setting = "fd:" + std::to_string(fds[1]);
  FailOnce(setting.c_str());
  EXPECT_EQ(stdoutText, "");
}

}  // namespace
}  // namespace wendrel::testing
