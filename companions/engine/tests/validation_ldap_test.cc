// Issuer certificates and revocation lists in a directory: a real slapd on
// loopback holds the CA entries, the certificates name ldap:// URLs for
// both, and the validation reads them through libcurl's LDAP client, by
// itself and through Engine ordinal 82.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "network/http_client.h"
#include "pki_builder.h"
#include "slapd_server.h"
#include "temp_dir.h"
#include "validation/validate.h"
#include "validation/validate_errors.h"
#include "validation/validate_fetch.h"
#include "validation_scenarios.h"

namespace {

using namespace qor::pkix;
using namespace qortest;
using tsatest::Cert;
using tsatest::kDay;
using tsatest::LdapEntry;
using tsatest::SlapdServer;

const std::string kRootDn =
    std::string("cn=Test Root CA,") + SlapdServer::kSuffix;
const std::string kIntermediateDn =
    std::string("cn=Test Intermediate CA,") + SlapdServer::kSuffix;
constexpr const char* kCertAttribute = "cACertificate;binary";
constexpr const char* kListAttribute = "certificateRevocationList;binary";

struct DirectoryPlan {
  bool leafRevoked = false;
  bool intermediateRevoked = false;
  // Where the user certificate's URLs point.
  std::string issuerDn = kIntermediateDn;
  std::string listAttribute = kListAttribute;
};

// The CA certificates and lists of one test, published in the entries of
// the two CAs, and the user certificate whose key is UserKey().
struct DirectoryPki {
  Cert root, intermediate, leaf;
  std::string rootList, intermediateList;

  std::vector<LdapEntry> Build(const DirectoryPlan& plan, uint16_t port) {
    const auto url = [port](const std::string& dn, const char* attribute) {
      return SlapdServer::Url(port, dn, attribute);
    };
    root =
        tsatest::IssueCert({"Test Root CA", true, -kDay, 3650 * kDay, {}, {}},
                           RootKey(), nullptr, RootKey());
    intermediate = tsatest::IssueCert({"Test Intermediate CA",
                                       true,
                                       -kDay,
                                       1825 * kDay,
                                       {url(kRootDn, kCertAttribute)},
                                       {url(kRootDn, kListAttribute)}},
                                      IntermediateKey(), root.get(), RootKey());
    leaf =
        tsatest::IssueCert({"\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99 test user",
                            false,
                            -kDay,
                            365 * kDay,
                            {url(plan.issuerDn, kCertAttribute)},
                            {url(kIntermediateDn, plan.listAttribute.c_str())}},
                           UserKey(), intermediate.get(), IntermediateKey());
    tsatest::CrlPlan rootPlan, intermediatePlan;
    if (plan.intermediateRevoked) {
      rootPlan.revoked.push_back(intermediate.get());
    }
    if (plan.leafRevoked) {
      intermediatePlan.revoked.push_back(leaf.get());
    }
    rootList =
        tsatest::Der(tsatest::IssueCrl(rootPlan, root.get(), RootKey()).get());
    intermediateList =
        tsatest::Der(tsatest::IssueCrl(intermediatePlan, intermediate.get(),
                                       IntermediateKey())
                         .get());
    // certificationAuthority wants all three; the tests read two of them.
    const auto entry = [](const std::string& dn, const char* cn, X509* cert,
                          const std::string& list) {
      return LdapEntry{dn,
                       {"organizationalRole", "certificationAuthority"},
                       {{"cn", cn},
                        {"description", " a value with a leading blank"},
                        {kCertAttribute, tsatest::Der(cert)},
                        {kListAttribute, list},
                        {"authorityRevocationList;binary", list}}};
    };
    return {entry(kRootDn, "Test Root CA", root.get(), rootList),
            entry(kIntermediateDn, "Test Intermediate CA", intermediate.get(),
                  intermediateList)};
  }
};

// A directory of one test with the Engine's folders set for it: the root
// trusted, an empty cache.
class Directory {
 public:
  explicit Directory(const DirectoryPlan& plan = {})
      : trust_("QOR_TRUST_DIR", dir_.MakeDir("trust").c_str()),
        cache_("QOR_CRL_CACHE_DIR", dir_.Sub("cache").c_str()) {
    std::string error;
    slapd_ = SlapdServer::Start(
        dir_.MakeDir("slapd"),
        [&](uint16_t port) { return pki_.Build(plan, port); }, &error);
    if (!slapd_) {
      throw std::runtime_error("slapd: " + error);
    }
    tsatest::WriteFile(dir_.Sub("trust/root.pem"),
                       tsatest::Pem(pki_.root.get()));
  }

  std::string Url(const std::string& dn, const char* attribute) const {
    return SlapdServer::Url(slapd_->port(), dn, attribute);
  }

  tsatest::TempDir dir_;
  ScopedEnv trust_, cache_;
  DirectoryPki pki_;
  std::unique_ptr<SlapdServer> slapd_;
};

struct DirectoryCase {
  const char* name;
  DirectoryPlan plan;
  bool stopDirectory;
  uint32_t expected;
  // Part of the Engine's message that names the cause.
  const char* reason;
};

class ValidationLdapTest : public ::testing::TestWithParam<Route> {};

TEST_P(ValidationLdapTest, IssuersAndListsComeFromTheDirectory) {
  DirectoryPlan revokedLeaf, revokedIntermediate, missingIssuer, missingList;
  revokedLeaf.leafRevoked = true;
  revokedIntermediate.intermediateRevoked = true;
  missingIssuer.issuerDn = std::string("cn=Nobody,") + SlapdServer::kSuffix;
  missingList.listAttribute = "deltaRevocationList;binary";
  const DirectoryCase kCases[] = {
      {"valid, every certificate and list from the directory",
       {},
       false,
       0,
       ""},
      {"user revoked by the list in the directory", revokedLeaf, false,
       kCertRevoked, "test user,C=KR\": certificate revoked"},
      {"intermediate revoked by the root's list", revokedIntermediate, false,
       kCertRevoked, "\"CN=Test Intermediate CA,C=KR\": certificate revoked"},
      {"issuer URL names no entry", missingIssuer, false, kIssuerNotFetched,
       "/cn=Nobody,dc=wendrel,dc=test: "},
      {"list attribute absent from the entry", missingList, false,
       kCrlNotFetched, ": the directory entry holds no value"},
      {"directory down",
       {},
       true,
       kIssuerNotFetched,
       "Couldn't connect to server"},
  };
  for (const DirectoryCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Directory directory(c.plan);
    if (c.stopDirectory) {
      EXPECT_EQ(directory.slapd_->Stop(), 0);
    }
    const ValidationOutcome outcome =
        GetParam().validate(directory.pki_.leaf.get(), UserKey());
    EXPECT_EQ(outcome.code, c.expected)
        << std::hex << "0x" << outcome.code << " " << outcome.message;
    EXPECT_NE(outcome.message.find(c.reason), std::string::npos)
        << "wanted \"" << c.reason << "\" in: " << outcome.message;
  }
}

TEST_P(ValidationLdapTest, ListsFromTheDirectoryAreCached) {
  Directory directory;
  ASSERT_EQ(GetParam().validate(directory.pki_.leaf.get(), UserKey()).code, 0u);
  // With the directory gone, the cached issuer and lists still answer.
  EXPECT_EQ(directory.slapd_->Stop(), 0);
  const ValidationOutcome again =
      GetParam().validate(directory.pki_.leaf.get(), UserKey());
  EXPECT_EQ(again.code, 0u) << again.message;
}

INSTANTIATE_TEST_SUITE_P(Routes, ValidationLdapTest,
                         ::testing::ValuesIn(Routes()), [](const auto& route) {
                           return std::string(route.param.name);
                         });

struct FetchCase {
  const char* name;
  std::string url;
  // The bytes expected, or nullopt when the fetch must fail with `error`
  // in its message.
  std::optional<std::string> bytes;
  std::string error;
};

TEST(LdapFetchTest, GivesTheStoredBytesOfTheFirstValue) {
  Directory directory;
  const DirectoryPki& pki = directory.pki_;
  const std::string missingDn =
      std::string("cn=Nobody,") + SlapdServer::kSuffix;
  const FetchCase kCases[] = {
      {"a certificate", directory.Url(kIntermediateDn, kCertAttribute),
       tsatest::Der(pki.intermediate.get()), ""},
      {"a revocation list", directory.Url(kRootDn, kListAttribute),
       pki.rootList, ""},
      {"a text value", directory.Url(kIntermediateDn, "cn"),
       std::string("Test Intermediate CA"), ""},
      // libcurl sends a value with a leading blank in Base64.
      {"a text value that needs Base64",
       directory.Url(kIntermediateDn, "description"),
       std::string(" a value with a leading blank"), ""},
      {"an attribute the entry lacks",
       directory.Url(kIntermediateDn, "deltaRevocationList;binary"),
       std::nullopt, "the directory entry holds no value"},
      {"an entry that is not there", directory.Url(missingDn, kCertAttribute),
       std::nullopt, "/cn=Nobody,dc=wendrel,dc=test: "},
  };
  const HttpSettings settings = HttpSettingsFromEnvironment(1 << 20);
  for (const FetchCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const FetchResult fetch = FetchUrl(c.url, settings);
    EXPECT_EQ(fetch.ok, c.bytes.has_value()) << fetch.error;
    if (c.bytes) {
      EXPECT_EQ(fetch.bytes, *c.bytes);
    } else {
      EXPECT_NE(fetch.error.find(c.error), std::string::npos) << fetch.error;
    }
  }
}

}  // namespace
