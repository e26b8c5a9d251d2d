// tsa-server as a process: its identity files, its answers checked with the
// openssl command line, authentication, test modes and static files.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/ts.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <memory>
#include <thread>

#include "network/http_client.h"
#include "processes.h"
#include "temp_dir.h"

namespace {

using tsatest::RunCommand;
using tsatest::ServerProcess;
using tsatest::TempDir;

// 1 << 20 is 1048576 bytes, or 1 MiB; the other settings keep their defaults.
qor::pkix::HttpSettings Settings() {
  qor::pkix::HttpSettings settings;
  settings.maxBytes = 1 << 20;
  return settings;
}

// Gives each test its own folder, holding the data file, the server's state and the files
// exchanged with openssl. Query, Post and VerifyReply are used in that order: VerifyReply checks
// against whatever query.tsq the last Query left behind. Servers are locals of the test body, so
// they are stopped before dir_ removes the folder they work in.
class TsaServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The state folder is just named here, not created, so the first server started on it begins
    // without an identity.
    state_ = dir_.Sub("state");
    tsatest::WriteFile(dir_.Sub("data.txt"), "text to stamp \xed\x95\x9c\n");
  }

  std::unique_ptr<ServerProcess> Start(std::vector<std::string> extra) {
    std::vector<std::string> args = {"--state-dir", state_};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string error;
    auto server = ServerProcess::Start(args, &error, dir_.Sub("server.log"));
    // This is EXPECT because ASSERT cannot be used in a function that returns a value. The pointer
    // may therefore be null, and callers assert it before use.
    EXPECT_TRUE(server) << error;
    return server;
  }

  // A query made by `openssl ts -query`, stored as query.tsq.
  std::string Query(const std::string& digest) {
    // The -cert option asks the server to include its signing certificate in the reply. openssl
    // also puts a nonce into the query by default, which the bad-nonce mode needs to have
    // something to get wrong.
    const auto made =
        RunCommand({"openssl", "ts", "-query", "-data", dir_.Sub("data.txt"),
                    "-" + digest, "-cert", "-out", dir_.Sub("query.tsq")});
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return tsatest::ReadFile(dir_.Sub("query.tsq"));
  }

  qor::pkix::HttpResult Post(
      const ServerProcess& server, const std::string& body,
      const qor::pkix::HttpCredentials* credentials = nullptr,
      const char* type = "application/timestamp-query") {
    return qor::pkix::HttpPost(server.Url("/"), body, type, credentials,
                               Settings());
  }

  // `openssl ts -verify` of a reply stored as reply.tsr against query.tsq.
  tsatest::CommandResult VerifyReply(const std::string& reply) {
    tsatest::WriteFile(dir_.Sub("reply.tsr"), reply);
    // With -queryfile, openssl compares the imprint and nonce of the reply with those of the
    // query. tsa-ca.pem is the trust anchor, while tsa-cert.pem merely helps to build the chain to
    // it.
    return RunCommand({"openssl", "ts", "-verify", "-queryfile",
                       dir_.Sub("query.tsq"), "-in", dir_.Sub("reply.tsr"),
                       "-CAfile", state_ + "/tsa-ca.pem", "-untrusted",
                       state_ + "/tsa-cert.pem"});
  }

  TempDir dir_;
  std::string state_;
};

TEST_F(TsaServerTest, CreatesItsIdentityOnceAndKeepsItAcrossRestarts) {
  auto first = Start({});
  ASSERT_TRUE(first);
  const std::string cert = tsatest::ReadFile(state_ + "/tsa-cert.pem");
  const std::string ca = tsatest::ReadFile(state_ + "/tsa-ca.pem");
  ASSERT_FALSE(cert.empty());
  ASSERT_FALSE(ca.empty());
  struct stat st {};
  ASSERT_EQ(stat((state_ + "/tsa-key.pem").c_str(), &st), 0);
  // The mask drops the file type bits from st_mode. What remains must be 0600, so the private key
  // is readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(first->Stop(), 0);

  // The second server gets the same state folder, so it has to load the files the first one wrote;
  // a new identity would change their bytes.
  auto second = Start({});
  ASSERT_TRUE(second);
  EXPECT_EQ(tsatest::ReadFile(state_ + "/tsa-cert.pem"), cert);
  EXPECT_EQ(tsatest::ReadFile(state_ + "/tsa-ca.pem"), ca);

  // The TSA certificate may only time-stamp, and says so critically.
  BIO* bio = BIO_new_mem_buf(cert.data(), static_cast<int>(cert.size()));
  X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ASSERT_NE(x, nullptr);
  // Starting at -1 searches from the first extension. The result is an index, or negative when the
  // extension is absent, so it is checked before X509_get_ext uses it.
  const int at = X509_get_ext_by_NID(x, NID_ext_key_usage, -1);
  ASSERT_GE(at, 0);
  EXPECT_EQ(X509_EXTENSION_get_critical(X509_get_ext(x, at)), 1);
  EXPECT_EQ(X509_check_purpose(x, X509_PURPOSE_TIMESTAMP_SIGN, 0), 1);
  X509_free(x);

  const auto verify =
      RunCommand({"openssl", "verify", "-CAfile", state_ + "/tsa-ca.pem",
                  "-purpose", "timestampsign", state_ + "/tsa-cert.pem"});
  EXPECT_EQ(verify.exitCode, 0) << verify.output;
}

TEST_F(TsaServerTest, ServersStartedTogetherShareOneIdentity) {
  // The vector has its full size before any thread starts. Each thread fills a slot of its own
  // through a reference, which stays valid because the vector does not grow.
  std::vector<std::unique_ptr<ServerProcess>> servers(3);
  std::vector<std::thread> starters;
  for (auto& server : servers) {
    starters.emplace_back([&] {
      std::string error;
      server = ServerProcess::Start({"--state-dir", state_}, &error);
    });
  }
  for (std::thread& t : starters) {
    // All starters have to finish before the slots are read. A server that failed to start leaves
    // its slot null, which the loop below catches.
    t.join();
  }
  // One query serves all three servers, so query.tsq still matches when each reply is verified. A
  // server that kept a key of its own would fail against the shared certificate files.
  const std::string query = Query("sha256");
  for (const auto& server : servers) {
    ASSERT_TRUE(server);
    const qor::pkix::HttpResult reply = Post(*server, query);
    ASSERT_EQ(reply.status, 200);
    // Signed with the key that belongs to the certificate on disk.
    const auto verify = VerifyReply(reply.body);
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
  }
}

TEST_F(TsaServerTest, GrantsQueriesForEveryDigest) {
  auto server = Start({});
  ASSERT_TRUE(server);
  for (const char* digest : {"sha1", "sha256", "sha384", "sha512"}) {
    SCOPED_TRACE(digest);
    // Query overwrites query.tsq, so each reply has to be verified before the next digest's turn.
    const qor::pkix::HttpResult reply = Post(*server, Query(digest));
    ASSERT_TRUE(reply.completed) << reply.error;
    ASSERT_EQ(reply.status, 200);
    const auto verify = VerifyReply(reply.body);
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
  }
}

TEST_F(TsaServerTest, FaultyModesGiveAnswersThatDoNotVerify) {
  for (const char* mode :
       {"bad-nonce", "bad-imprint", "bad-signature", "reject"}) {
    SCOPED_TRACE(mode);
    // The server is stopped at the end of each pass, and the next mode starts on the same state
    // folder and thus with the same identity.
    auto server = Start({"--mode", mode});
    ASSERT_TRUE(server);
    const qor::pkix::HttpResult reply = Post(*server, Query("sha256"));
    ASSERT_TRUE(reply.completed) << reply.error;
    ASSERT_EQ(reply.status, 200);
    const auto verify = VerifyReply(reply.body);
    EXPECT_NE(verify.exitCode, 0) << verify.output;

    // d2i_TS_RESP moves the pointer it is given, so it gets a separate one instead of the start of
    // the body.
    const auto* p = reinterpret_cast<const unsigned char*>(reply.body.data());
    TS_RESP* response =
        d2i_TS_RESP(nullptr, &p, static_cast<long>(reply.body.size()));
    ASSERT_NE(response, nullptr);
    const long status = ASN1_INTEGER_get(
        TS_STATUS_INFO_get0_status(TS_RESP_get_status_info(response)));
    // Status 2 is a rejection and 0 is granted. The three bad modes claim success, so their fault
    // shows up only in the verification, whereas reject says openly that there is no token.
    EXPECT_EQ(status, std::string(mode) == "reject" ? 2 : 0);
    TS_RESP_free(response);
  }
}

TEST_F(TsaServerTest, RequiresBasicAuthenticationOnlyWhenAUserIsSet) {
  // The file ends with a newline that the right pair below does not send, so the server must not
  // count it as part of the password.
  tsatest::WriteFile(dir_.Sub("password"), "pa55-word\n");
  auto server =
      Start({"--user", "alice", "--password-file", dir_.Sub("password")});
  ASSERT_TRUE(server);
  const std::string query = Query("sha256");
  struct Case {
    const char* name;
    const char* user;
    const char* password;
    long status;
  };
  // The wrong password differs from the right one just in the case of its last letter, and the
  // wrong user comes with the right password, so both parts have to be compared exactly.
  const Case kTests[] = {
      {"no credentials", nullptr, nullptr, 401},
      {"wrong password", "alice", "pa55-worD", 401},
      {"wrong user", "bob", "pa55-word", 401},
      {"right pair", "alice", "pa55-word", 200},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(test.name);
    // A null pointer must not reach a string constructor, so it becomes an empty string here. For
    // the case without credentials Post gets a null pointer instead of this object.
    const qor::pkix::HttpCredentials credentials{
        test.user ? test.user : "", test.password ? test.password : ""};
    const qor::pkix::HttpResult reply =
        Post(*server, query, test.user != nullptr ? &credentials : nullptr);
    ASSERT_TRUE(reply.completed) << reply.error;
    EXPECT_EQ(reply.status, test.status);
  }
  // Stop waits for the process to exit, so the log is complete when it is read.
  EXPECT_EQ(server->Stop(), 0);
  const std::string log = tsatest::ReadFile(dir_.Sub("server.log"));
  EXPECT_NE(log.find("POST / 401"), std::string::npos) << log;
  EXPECT_NE(log.find("POST / 200"), std::string::npos) << log;
  // Both passwords tried above begin with pa55, so one search covers them. The log has to show the
  // outcome of a request without its credentials.
  EXPECT_EQ(log.find("pa55"), std::string::npos) << log;
  EXPECT_EQ(log.find("alice"), std::string::npos) << log;
  EXPECT_EQ(log.find("YWxpY2"), std::string::npos) << log;

  auto open = Start({});
  ASSERT_TRUE(open);
  const qor::pkix::HttpResult reply = Post(*open, query);
  EXPECT_EQ(reply.status, 200);
}

TEST_F(TsaServerTest, RefusesWhatIsNotATimeStampQuery) {
  auto server = Start({});
  ASSERT_TRUE(server);
  // The body is a valid query, so the content type alone accounts for the 415.
  const qor::pkix::HttpResult wrongType =
      Post(*server, Query("sha256"), nullptr, "text/plain");
  EXPECT_EQ(wrongType.status, 415);
  const qor::pkix::HttpResult garbage = Post(*server, "not DER at all");
  // Here the type is right but the body is not. The HTTP exchange still succeeds with 200, and the
  // refusal is status 2 inside the time-stamp response.
  ASSERT_EQ(garbage.status, 200);
  const auto* p = reinterpret_cast<const unsigned char*>(garbage.body.data());
  TS_RESP* response =
      d2i_TS_RESP(nullptr, &p, static_cast<long>(garbage.body.size()));
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(ASN1_INTEGER_get(
                TS_STATUS_INFO_get0_status(TS_RESP_get_status_info(response))),
            2);
  TS_RESP_free(response);
  // No static folder: GET has nothing to serve.
  EXPECT_EQ(qor::pkix::HttpGet(server->Url("/tsa-ca.pem"),
                               qor::pkix::UrlSchemes::kWeb, Settings())
                .status,
            405);
}

TEST_F(TsaServerTest, ServesAStaticFolder) {
  const std::string files = dir_.MakeDir("files");
  // The length is given because the bytes include nulls: built from the literal alone, the string
  // would end after two bytes. Four escaped bytes and the five of \" body\" make 9.
  const std::string der("\x30\x82\x00\x00 body", 9);
  tsatest::WriteFile(files + "/ca.crl", der);
  std::string error;
  auto server = ServerProcess::Start({"--serve-dir", files}, &error);
  ASSERT_TRUE(server) << error;
  const auto get = [&](const char* path) {
    return qor::pkix::HttpGet(server->Url(path), qor::pkix::UrlSchemes::kWeb,
                              Settings());
  };
  const qor::pkix::HttpResult found = get("/ca.crl");
  EXPECT_EQ(found.status, 200);
  EXPECT_EQ(found.body, der);
  EXPECT_EQ(get("/missing.crl").status, 404);
  // %2e%2e is an encoded \"..\". SetUp put data.txt right above the served folder, so the 404
  // means the server did not climb out, not that the file is absent.
  EXPECT_EQ(get("/%2e%2e/data.txt").status, 404);
  // Files appear while the server runs.
  tsatest::WriteFile(files + "/later.cer", "later");
  EXPECT_EQ(get("/later.cer").body, "later");
  // This server was started with a folder to serve and no state folder, and it answers a POST with
  // 405.
  EXPECT_EQ(Post(*server, "x").status, 405);
  EXPECT_EQ(server->Stop(), 0);
}

}  // namespace
