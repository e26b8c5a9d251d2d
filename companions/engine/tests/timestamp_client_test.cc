// Time-stamps from tsa-server and from misbehaving loopback servers, asked
// for by the client directly and through Engine ordinal 203. Every granted
// response is checked again with `openssl ts -verify`.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "network/http_client.h"
#include "pki_builder.h"
#include "processes.h"
#include "recording_server.h"
#include "temp_dir.h"
#include "timestamps/tsa_client.h"
#include "tls_front.h"
#ifdef QOR_ENGINE_PATH
#include "engine_module.h"
#endif

namespace {

using namespace qor::pkix;

struct StampArgs {
  const char* text = "text to stamp \xed\x95\x9c\xea\xb8\x80";
  const char* id = "";
  const char* password = "";
  std::string url;
  std::string port = "0";
  const char* hash = "SHA256";
};

struct StampResult {
  uint32_t code = 0;
  std::string der;      // the TimeStampResp on success
  std::string message;  // the error answer or message
};

using Stamp = std::function<StampResult(const StampArgs&)>;

StampResult StampDirectly(const StampArgs& args) {
  TimeStampQuery query;
  query.plainText = args.text != nullptr ? args.text : "";
  query.user = args.id;
  query.password = args.password;
  query.url = args.url;
  query.port = args.port;
  query.hashAlgo = args.hash;
  if (const char* trust = getenv("QOR_TSA_TRUST_DIR")) {
    query.trustDir = trust;
  }
  TimeStampOutcome outcome =
      RequestTimeStamp(query, HttpSettingsFromEnvironment(0));
  return {outcome.code, std::move(outcome.response),
          std::move(outcome.message)};
}

#ifdef QOR_ENGINE_PATH
StampResult StampThroughEngine(const StampArgs& args) {
  std::string error;
  tsatest::EngineModule* engine = tsatest::EngineModule::Get(&error);
  if (engine == nullptr) {
    return {0xFFFFFFFF, {}, error};
  }
  const tsatest::EngineAnswer answer =
      engine->TimeStamp(args.text, args.id, args.password, args.url.c_str(),
                        args.port.c_str(), args.hash);
  const std::string base64 = answer.Member("TimeStampResp");
  if (base64.empty()) {
    return {answer.isNull ? 0xFFFFFFFF : answer.ErrorCode(), {}, answer.text};
  }
  if (base64.find_first_of("\r\n") != std::string::npos) {
    return {0xFFFFFFFF, {}, "the Base64 answer spans lines"};
  }
  std::optional<std::string> der = tsatest::DecodeBase64(base64);
  if (!der) {
    return {0xFFFFFFFF, {}, "invalid Base64: " + base64};
  }
  return {0, *der, answer.text};
}
#endif

struct Route {
  const char* name;
  Stamp stamp;
};

void PrintTo(const Route& route, std::ostream* out) { *out << route.name; }

std::vector<Route> Routes() {
  std::vector<Route> routes = {{"direct", StampDirectly}};
#ifdef QOR_ENGINE_PATH
  routes.push_back({"engine", StampThroughEngine});
#endif
  return routes;
}

// Sets an environment variable for the life of the holder.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
};

tsa::HttpResponse Reply(int status, std::string body) {
  tsa::HttpResponse response;
  response.status = status;
  response.contentType = "application/timestamp-reply";
  response.body = std::move(body);
  return response;
}

class TimeStampClientTest : public ::testing::TestWithParam<Route> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new tsatest::TempDir;
    state_ = dir_->Sub("state");
    tsatest::WriteFile(dir_->Sub("password"), "c0rrect horse\n");
  }
  static void TearDownTestSuite() {
    servers_.clear();
    delete dir_;
    dir_ = nullptr;
  }

  // A tsa-server in `mode` (with Basic authentication when `auth`), started
  // once for the suite and shared by its tests.
  static tsatest::ServerProcess& Server(const std::string& mode,
                                        bool auth = false) {
    const std::string key = mode + (auth ? "+auth" : "");
    std::unique_ptr<tsatest::ServerProcess>& server = servers_[key];
    if (!server) {
      std::vector<std::string> args = {"--state-dir", state_, "--mode", mode};
      if (auth) {
        args.insert(args.end(), {"--user", "kim", "--password-file",
                                 dir_->Sub("password")});
      }
      std::string error;
      server =
          tsatest::ServerProcess::Start(args, &error, dir_->Sub("tsa.log"));
      if (!server) {
        throw std::runtime_error(error);
      }
    }
    return *server;
  }

  static StampArgs ArgsFor(const tsatest::ServerProcess& server) {
    StampArgs args;
    args.url = "127.0.0.1/tsa";
    args.port = std::to_string(server.port());
    return args;
  }

  // `openssl ts -verify` of `der` for `text` against the test TSA's files.
  static tsatest::CommandResult VerifyWithOpenssl(const std::string& der,
                                                  const char* text) {
    tsatest::WriteFile(dir_->Sub("reply.tsr"), der);
    tsatest::WriteFile(dir_->Sub("data.bin"), text);
    return tsatest::RunCommand(
        {"openssl", "ts", "-verify", "-data", dir_->Sub("data.bin"), "-in",
         dir_->Sub("reply.tsr"), "-CAfile", state_ + "/tsa-ca.pem",
         "-untrusted", state_ + "/tsa-cert.pem"});
  }

  static int ImprintHash(const std::string& der) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    TS_RESP* response = d2i_TS_RESP(nullptr, &p, static_cast<long>(der.size()));
    if (response == nullptr) {
      return NID_undef;
    }
    TS_TST_INFO* info = TS_RESP_get_tst_info(response);
    const int nid = info ? OBJ_obj2nid(TS_MSG_IMPRINT_get_algo(
                                           TS_TST_INFO_get_msg_imprint(info))
                                           ->algorithm)
                         : NID_undef;
    TS_RESP_free(response);
    return nid;
  }

  static tsatest::TempDir* dir_;
  static std::string state_;
  static std::map<std::string, std::unique_ptr<tsatest::ServerProcess>>
      servers_;
};

tsatest::TempDir* TimeStampClientTest::dir_ = nullptr;
std::string TimeStampClientTest::state_;
std::map<std::string, std::unique_ptr<tsatest::ServerProcess>>
    TimeStampClientTest::servers_;

TEST_P(TimeStampClientTest, GrantedForEveryHash) {
  struct Case {
    const char* hash;
    int nid;
  };
  const Case kTests[] = {
      {"SHA1", NID_sha1},     {"SHA256", NID_sha256}, {"SHA384", NID_sha384},
      {"SHA512", NID_sha512}, {"", NID_sha256},       {"sha-512", NID_sha512},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(test.hash);
    StampArgs args = ArgsFor(Server("good"));
    args.hash = test.hash;
    const StampResult result = GetParam().stamp(args);
    ASSERT_EQ(result.code, 0u) << result.message;
    EXPECT_EQ(ImprintHash(result.der), test.nid);
    const tsatest::CommandResult verify =
        VerifyWithOpenssl(result.der, args.text);
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    // The check is real: another text does not verify.
    const tsatest::CommandResult other =
        VerifyWithOpenssl(result.der, "another text");
    EXPECT_NE(other.exitCode, 0) << other.output;
  }
}

TEST_P(TimeStampClientTest, FaultyResponsesAreRejected) {
  for (const char* mode :
       {"bad-nonce", "bad-imprint", "bad-signature", "reject"}) {
    SCOPED_TRACE(mode);
    const StampResult result = GetParam().stamp(ArgsFor(Server(mode)));
    EXPECT_EQ(result.code, kTsaResponseRejected) << result.message;
    EXPECT_TRUE(result.der.empty());
  }
}

TEST_P(TimeStampClientTest, ServersThatAreDownOrFailAreUnreachable) {
  StampArgs closed;
  closed.url =
      "http://127.0.0.1:" + std::to_string(tsatest::ClosedPort()) + "/tsa";
  EXPECT_EQ(GetParam().stamp(closed).code, kTsaUnreachable);

  tsatest::RecordingServer failing(Reply(500, "oops"));
  StampArgs error;
  error.url = failing.Url();
  EXPECT_EQ(GetParam().stamp(error).code, kTsaUnreachable);

  ScopedEnv timeout("QOR_HTTP_TIMEOUT", "1");
  tsatest::RecordingServer silent(Reply(200, ""), /*silent=*/true);
  StampArgs hanging;
  hanging.url = silent.Url();
  const StampResult result = GetParam().stamp(hanging);
  EXPECT_EQ(result.code, kTsaUnreachable) << result.message;
}

TEST_P(TimeStampClientTest, AnswersThatAreNotTimeStampResponsesAreRejected) {
  tsatest::RecordingServer garbage(Reply(200, "<html>hello</html>"));
  StampArgs args;
  args.url = garbage.Url();
  EXPECT_EQ(GetParam().stamp(args).code, kTsaResponseRejected);
}

TEST_P(TimeStampClientTest, BasicCredentialsOpenAProtectedServer) {
  struct Case {
    const char* name;
    const char* id;
    const char* password;
    uint32_t code;
  };
  const Case kTests[] = {
      {"right pair", "kim", "c0rrect horse", 0},
      {"wrong password", "kim", "wrong horse", kTsaUnreachable},
      {"no credentials", "", "", kTsaUnreachable},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(test.name);
    StampArgs args = ArgsFor(Server("good", /*auth=*/true));
    args.id = test.id;
    args.password = test.password;
    const StampResult result = GetParam().stamp(args);
    EXPECT_EQ(result.code, test.code) << result.message;
    EXPECT_EQ(result.message.find("horse"), std::string::npos)
        << result.message;
    if (test.code == 0) {
      const tsatest::CommandResult verify =
          VerifyWithOpenssl(result.der, args.text);
      EXPECT_EQ(verify.exitCode, 0) << verify.output;
    }
  }
}

TEST_P(TimeStampClientTest, CredentialsAreSentOnlyWhenConfigured) {
  struct Case {
    const char* name;
    const char* id;
    const char* password;
    const char* authorization;  // null: no header
  };
  const Case kTests[] = {
      {"both given", "kim", "pw:1", "Basic a2ltOnB3OjE="},
      {"neither", "", "", nullptr},
      {"user only", "kim", "", nullptr},
      {"password only", "", "pw:1", nullptr},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(test.name);
    tsatest::RecordingServer server(Reply(500, ""));
    StampArgs args;
    args.url = server.Url();
    args.id = test.id;
    args.password = test.password;
    GetParam().stamp(args);
    const std::vector<tsa::HttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const tsa::HttpRequest& request = requests.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/tsa");
    EXPECT_EQ(request.Header("Content-Type").value_or(""),
              "application/timestamp-query");
    const std::optional<std::string_view> auth =
        request.Header("Authorization");
    if (test.authorization == nullptr) {
      EXPECT_FALSE(auth.has_value()) << *auth;
    } else {
      EXPECT_EQ(auth.value_or(""), test.authorization);
    }
    // The body is a DER TimeStampReq asking for the TSA certificate.
    const auto* p = reinterpret_cast<const unsigned char*>(request.body.data());
    TS_REQ* parsed =
        d2i_TS_REQ(nullptr, &p, static_cast<long>(request.body.size()));
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(TS_REQ_get_cert_req(parsed), 1);
    EXPECT_NE(TS_REQ_get_nonce(parsed), nullptr);
    TS_REQ_free(parsed);
  }
}

TEST_P(TimeStampClientTest, TheUrlsOwnPortWinsOverThePortField) {
  tsatest::RecordingServer server(Reply(500, ""));
  StampArgs args;
  args.url = server.Url();
  args.port = std::to_string(tsatest::ClosedPort());
  GetParam().stamp(args);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_P(TimeStampClientTest, RequestsThatCannotBeBuiltAreNotSent) {
  tsatest::RecordingServer server(Reply(500, ""));
  struct Case {
    const char* name;
    std::function<void(StampArgs&)> tweak;
  };
  const Case kTests[] = {
      {"empty text", [](StampArgs& a) { a.text = ""; }},
      {"null text", [](StampArgs& a) { a.text = nullptr; }},
      {"unknown hash", [](StampArgs& a) { a.hash = "MD5"; }},
      {"port not a number", [](StampArgs& a) { a.port = "http"; }},
      {"negative port", [](StampArgs& a) { a.port = "-1"; }},
      {"port too large", [](StampArgs& a) { a.port = "70000"; }},
      {"empty URL", [](StampArgs& a) { a.url = ""; }},
      {"other scheme", [](StampArgs& a) { a.url = "ftp://127.0.0.1/tsa"; }},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(test.name);
    StampArgs args;
    args.url = "127.0.0.1/tsa";
    args.port = std::to_string(server.port());
    test.tweak(args);
    const StampResult result = GetParam().stamp(args);
    EXPECT_EQ(result.code, kTsaRequestInvalid) << result.message;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_P(TimeStampClientTest, ATrustFolderDecidesWhichTsaCertificatesCount) {
  const StampArgs args = ArgsFor(Server("good"));  // makes the TSA's files
  const std::string trusted = dir_->MakeDir("tsa-trust-good");
  tsatest::WriteFile(trusted + "/ca.pem",
                     tsatest::ReadFile(state_ + "/tsa-ca.pem"));
  const std::string other = dir_->MakeDir("tsa-trust-other");
  tsatest::Cert root = tsatest::IssueCert(
      {"Other Root", true, -tsatest::kDay, tsatest::kDay, {}, {}},
      tsatest::SharedKey(4), nullptr, tsatest::SharedKey(4));
  tsatest::WriteFile(other + "/other.pem", tsatest::Pem(root.get()));
  const std::string empty = dir_->MakeDir("tsa-trust-empty");

  struct Case {
    const char* name;
    std::string folder;
    uint32_t code;
  };
  const Case kTests[] = {
      {"the test TSA's CA", trusted, 0},
      {"an unrelated root", other, kTsaResponseRejected},
      {"no root at all", empty, kTsaResponseRejected},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(test.name);
    ScopedEnv trust("QOR_TSA_TRUST_DIR", test.folder);
    const StampResult result = GetParam().stamp(args);
    EXPECT_EQ(result.code, test.code) << result.message;
  }
}

// The TSA behind a TLS front whose certificate comes from a test CA; only
// QOR_HTTPS_TRUST_DIR makes that CA trusted. A server certificate that does
// not verify must end the exchange, never pass.
TEST_P(TimeStampClientTest, HttpsServersMustVerify) {
  const tsatest::ServerProcess& server = Server("good");
  const tsatest::TlsPki tls;
  const std::string trusted = dir_->MakeDir("https-trust");
  // DER, any name: the folder has the rules of the other trust folders.
  tsatest::WriteFile(trusted + "/test-ca", tsatest::Der(tls.ca.get()));
  using tsatest::TlsServerCert;
  struct Case {
    const char* name;
    TlsServerCert server;
    bool trustTestCa;
    uint32_t code;
    // Part of the message that names the cause.
    const char* reason;
  };
  const Case kTests[] = {
      {"certificate from the trusted CA", TlsServerCert::kGood, true, 0, ""},
      {"certificate from another CA", TlsServerCert::kUnknownCa, true,
       kTsaUnreachable,
       "SSL certificate problem: unable to get local issuer certificate"},
      {"certificate for another name", TlsServerCert::kWrongName, true,
       kTsaUnreachable,
       "no alternative certificate subject name matches target host name"},
      {"expired certificate", TlsServerCert::kExpired, true, kTsaUnreachable,
       "SSL certificate problem: certificate has expired"},
      // The system's store does not know the test CA.
      {"no https trust folder", TlsServerCert::kGood, false, kTsaUnreachable,
       "SSL certificate problem: unable to get local issuer certificate"},
  };
  int index = 0;
  for (const Case& test : kTests) {
    SCOPED_TRACE(test.name);
    std::string error;
    std::unique_ptr<tsatest::TlsFront> front = tsatest::TlsFront::Start(
        dir_->Sub("tls-" + std::string(GetParam().name) + "-" +
                  std::to_string(index++)),
        tls.ServerCert(test.server).get(), tsatest::TlsPki::ServerKey(),
        server.port(), &error);
    ASSERT_TRUE(front) << error;
    std::optional<ScopedEnv> trust;
    if (test.trustTestCa) {
      trust.emplace("QOR_HTTPS_TRUST_DIR", trusted);
    } else {
      unsetenv("QOR_HTTPS_TRUST_DIR");
    }
    StampArgs args;
    args.url = front->Url("/tsa");
    const StampResult result = GetParam().stamp(args);
    EXPECT_EQ(result.code, test.code) << result.message;
    EXPECT_NE(result.message.find(test.reason), std::string::npos)
        << "wanted \"" << test.reason << "\" in: " << result.message;
    if (test.code == 0) {
      const tsatest::CommandResult verify =
          VerifyWithOpenssl(result.der, args.text);
      EXPECT_EQ(verify.exitCode, 0) << verify.output;
    } else {
      EXPECT_TRUE(result.der.empty());
    }
  }
}

TEST_P(TimeStampClientTest, MessagesNameNoCredentialsFromTheUrl) {
  StampArgs args;
  args.url =
      "http://bob:hunter2@127.0.0.1:" + std::to_string(tsatest::ClosedPort()) +
      "/tsa?key=s3cr3t";
  const StampResult result = GetParam().stamp(args);
  EXPECT_EQ(result.code, kTsaUnreachable);
  EXPECT_EQ(result.message.find("hunter2"), std::string::npos)
      << result.message;
  EXPECT_EQ(result.message.find("s3cr3t"), std::string::npos) << result.message;
}

INSTANTIATE_TEST_SUITE_P(Routes, TimeStampClientTest,
                         ::testing::ValuesIn(Routes()), [](const auto& route) {
                           return std::string(route.param.name);
                         });

}  // namespace
