// Issuer certificates and revocation lists over https: tsa-server publishes
// them behind a TLS front (stunnel) whose certificate comes from a test CA
// that QOR_HTTPS_TRUST_DIR trusts. A server certificate that does not
// verify must end the download, never pass.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pki_builder.h"
#include "tls_front.h"
#include "validation/validate.h"
#include "validation/validate_errors.h"
#include "validation_scenarios.h"

namespace {

using namespace qor::pkix;
using namespace qortest;
using tsatest::Cert;
using tsatest::kDay;
using tsatest::TlsServerCert;

enum class HttpsTrust { kTestCa, kNone, kEmptyFolder };

struct HttpsCase {
  const char* name;
  TlsServerCert server;
  HttpsTrust trust;
  // The issuer comes over https too; else over plain http, so that only
  // the lists cross TLS.
  bool issuerOverHttps;
  uint32_t expected;
  // Part of the Engine's message that names the cause.
  const char* reason;
};

class ValidationHttpsTest : public ::testing::TestWithParam<Route> {};

TEST_P(ValidationHttpsTest, ListsAndIssuersComeOnlyFromVerifiedServers) {
  const HttpsCase kCases[] = {
      {"issuer and lists over https", TlsServerCert::kGood, HttpsTrust::kTestCa,
       true, 0, ""},
      {"lists over https", TlsServerCert::kGood, HttpsTrust::kTestCa, false, 0,
       ""},
      {"server certificate from another CA", TlsServerCert::kUnknownCa,
       HttpsTrust::kTestCa, false, kCrlNotFetched,
       "SSL certificate problem: unable to get local issuer certificate"},
      {"server certificate for another name", TlsServerCert::kWrongName,
       HttpsTrust::kTestCa, false, kCrlNotFetched,
       "no alternative certificate subject name matches target host name"},
      {"expired server certificate", TlsServerCert::kExpired,
       HttpsTrust::kTestCa, false, kCrlNotFetched,
       "SSL certificate problem: certificate has expired"},
      // The system's store does not know the test CA.
      {"no https trust folder", TlsServerCert::kGood, HttpsTrust::kNone, false,
       kCrlNotFetched,
       "SSL certificate problem: unable to get local issuer certificate"},
      {"an https trust folder without certificates", TlsServerCert::kGood,
       HttpsTrust::kEmptyFolder, false, kCrlNotFetched,
       "\" holds no certificate"},
      {"issuer from a server of another CA", TlsServerCert::kUnknownCa,
       HttpsTrust::kTestCa, true, kIssuerNotFetched,
       "SSL certificate problem: unable to get local issuer certificate"},
  };
  const tsatest::TlsPki tls;
  for (const HttpsCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TestPki pki;
    std::string error;
    std::unique_ptr<tsatest::TlsFront> front = tsatest::TlsFront::Start(
        pki.dir_.Sub("tls"), tls.ServerCert(c.server).get(),
        tsatest::TlsPki::ServerKey(), pki.files_->port(), &error);
    ASSERT_TRUE(front) << error;
    const std::string trustFolder = pki.dir_.MakeDir("https-trust");
    if (c.trust == HttpsTrust::kTestCa) {
      tsatest::WriteFile(trustFolder + "/ca.pem", tsatest::Pem(tls.ca.get()));
    }
    ScopedEnv httpsTrust("QOR_HTTPS_TRUST_DIR", c.trust == HttpsTrust::kNone
                                                    ? nullptr
                                                    : trustFolder.c_str());

    Cert root =
        tsatest::IssueCert({"Test Root CA", true, -kDay, 3650 * kDay, {}, {}},
                           RootKey(), nullptr, RootKey());
    Cert intermediate =
        tsatest::IssueCert({"Test Intermediate CA",
                            true,
                            -kDay,
                            1825 * kDay,
                            {front->Url("/root.cer")},
                            {front->Url("/root.crl")}},
                           IntermediateKey(), root.get(), RootKey());
    Cert leaf =
        tsatest::IssueCert({"https test user",
                            false,
                            -kDay,
                            365 * kDay,
                            {c.issuerOverHttps ? front->Url("/issuer.cer")
                                               : pki.Url("issuer.cer")},
                            {front->Url("/issuer.crl")}},
                           UserKey(), intermediate.get(), IntermediateKey());
    pki.Publish("issuer.cer", tsatest::Der(intermediate.get()));
    pki.Publish(
        "root.crl",
        tsatest::Der(tsatest::IssueCrl({}, root.get(), RootKey()).get()));
    pki.Publish("issuer.crl",
                tsatest::Der(
                    tsatest::IssueCrl({}, intermediate.get(), IntermediateKey())
                        .get()));
    tsatest::WriteFile(pki.trust_ + "/root.pem", tsatest::Pem(root.get()));

    const ValidationOutcome outcome =
        GetParam().validate(leaf.get(), UserKey());
    EXPECT_EQ(outcome.code, c.expected)
        << std::hex << "0x" << outcome.code << " " << outcome.message;
    EXPECT_NE(outcome.message.find(c.reason), std::string::npos)
        << "wanted \"" << c.reason << "\" in: " << outcome.message;
    // The list reaches the client only through a front it verified.
    EXPECT_EQ(pki.files_->Stop(), 0);
    const std::string log = pki.ServerLog();
    EXPECT_EQ(log.find("GET /issuer.crl 200") != std::string::npos,
              c.expected == 0)
        << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, ValidationHttpsTest,
                         ::testing::ValuesIn(Routes()), [](const auto& route) {
                           return std::string(route.param.name);
                         });

}  // namespace
