// GenerateTSA of the library with this Engine beside it, against tsa-server:
// the TSA file written and loaded through the library, every granted
// response checked again with `openssl ts -verify`.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "pki_builder.h"
#include "processes.h"
#include "temp_dir.h"
#include "wendrelPyx.h"

namespace {

// Drives the library's time-stamp call against real server processes, one started per behaviour
// mode, and judges both the replies and the error codes. The servers and the temporary directory
// are static, started once and shared by the tests, while the library itself is initialised and
// destroyed around each test. A test first has Configure write and load a configuration naming one
// server, then calls GenerateTSA and reads the last error code.
class TimeStampLibraryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new tsatest::TempDir;
    for (const char* mode : {"good", "bad-nonce", "reject"}) {
      std::string error;
      servers_[mode] = tsatest::ServerProcess::Start(
          {"--state-dir", dir_->Sub("state"), "--mode", mode}, &error);
      if (!servers_[mode]) {
        // Startup stops here because the tests dereference the entries of servers_ without
        // checking them for null.
        throw std::runtime_error(error);
      }
    }
  }
  static void TearDownTestSuite() {
    // The servers are released before dir_, since their state directory was made from it.
    servers_.clear();
    delete dir_;
  }

  void SetUp() override { ASSERT_EQ(Initialize(), 0u); }
  void TearDown() override { Destroy(); }

  // Writes and loads a TSA file with one server; a null hash leaves the key
  // out.
  static void Configure(const std::string& url, const std::string& port,
                        const char* hash) {
    char* path = SetTSAPath(dir_->Sub("config").c_str(), "");
    ASSERT_NE(path, nullptr) << GetLastErrorCode();
    MEMFree(path);
    std::vector<ConfigRecord> records = {
        {"Server_Info", "Count", "1"},      {"Server_Info", "Default", "1"},
        {"Server_1", "Name", "test TSA"},   {"Server_1", "Url", url.c_str()},
        {"Server_1", "Port", port.c_str()},
    };
    if (hash != nullptr) {
      records.push_back({"Server_1", "HashAlgo", hash});
    }
    // The flat record list is split by section: two Server_Info records, then the rest for
    // Server_1. With a hash that is {2, 4}, without one {2, 3}, so another Server_Info record
    // means changing both 2s here and the one in the call below.
    const int32_t counts[] = {2, static_cast<int32_t>(records.size()) - 2};
    ASSERT_EQ(SaveTSAFile(records.data(), 2, counts), 0);
    ASSERT_EQ(LoadTSAFile(), 0);
  }

  static tsatest::TempDir* dir_;
  static std::map<std::string, std::unique_ptr<tsatest::ServerProcess>>
      servers_;
};

tsatest::TempDir* TimeStampLibraryTest::dir_ = nullptr;
std::map<std::string, std::unique_ptr<tsatest::ServerProcess>>
    TimeStampLibraryTest::servers_;

TEST_F(TimeStampLibraryTest, GrantedResponsesVerifyWithOpenssl) {
  const std::string text = "GenerateTSA through the library";
  tsatest::WriteFile(dir_->Sub("data.txt"), text);
  // The cast is needed because a bare nullptr has its own type, and the loop could not deduce one
  // element type from the list.
  for (const char* hash : {"SHA1", "SHA256", "SHA384", "SHA512",
                           static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(hash != nullptr ? hash : "(no HashAlgo key)");
    Configure("127.0.0.1/tsa", std::to_string(servers_["good"]->port()), hash);
    char* response = GenerateTSA(text.c_str());
    ASSERT_NE(response, nullptr) << GetLastErrorCode();
    const std::optional<std::string> der = tsatest::DecodeBase64(response);
    MEMFree(response);
    ASSERT_TRUE(der.has_value());
    EXPECT_EQ(GetLastErrorCode(), 0);
    tsatest::WriteFile(dir_->Sub("reply.tsr"), *der);
    // data.txt must hold exactly the bytes given to GenerateTSA, as openssl hashes the file again
    // and compares that with the reply.
    const tsatest::CommandResult verify = tsatest::RunCommand(
        {"openssl", "ts", "-verify", "-data", dir_->Sub("data.txt"), "-in",
         dir_->Sub("reply.tsr"), "-CAfile", dir_->Sub("state/tsa-ca.pem"),
         "-untrusted", dir_->Sub("state/tsa-cert.pem")});
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
  }
}

TEST_F(TimeStampLibraryTest, FailuresReachTheCallerAsLibraryCodes) {
  struct Case {
    const char* name;
    std::string url;
    std::string port;
    const char* hash;
    int32_t code;
  };
  const std::string closed = std::to_string(tsatest::ClosedPort());
  // Each row departs from a working setup in one respect: the port, the hash name or the server's
  // mode. The last two share 1509, so the code alone does not tell them apart.
  const Case kTests[] = {
      {"server down", "127.0.0.1/tsa", closed, "SHA256", 1507},
      {"unknown hash", "127.0.0.1/tsa",
       std::to_string(servers_["good"]->port()), "MD5", 1508},
      {"wrong nonce", "127.0.0.1/tsa",
       std::to_string(servers_["bad-nonce"]->port()), "SHA256", 1509},
      {"rejected", "127.0.0.1/tsa", std::to_string(servers_["reject"]->port()),
       "SHA256", 1509},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(test.name);
    // Configure expects saving and loading to succeed even for MD5, so the failure has to come
    // from GenerateTSA.
    Configure(test.url, test.port, test.hash);
    EXPECT_EQ(GenerateTSA("text"), nullptr);
    EXPECT_EQ(GetLastErrorCode(), test.code);
  }
}

}  // namespace
