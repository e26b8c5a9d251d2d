// The pieces of certificate validation: configuration from the environment,
// URLs taken from certificates, parsing of fetched files, the cache folder
// and libcurl's LDAP output.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "network/http_client.h"
#include "network/http_ldap.h"
#include "pki_builder.h"
#include "temp_dir.h"
#include "validation/validate.h"
#include "validation/validate_budget.h"
#include "validation/validate_fetch.h"
#include "validation/validate_files.h"
#include "validation_scenarios.h"

namespace {

using namespace qor::pkix;
using qor::UniquePtr;
using qortest::ScopedEnv;

TEST(ValidationSettingsTest, FoldersComeFromTheEnvironmentOrTheHome) {
  struct Case {
    const char* home;
    const char* trust;
    const char* cache;
    const char* wantTrust;
    const char* wantCache;
  };
  const Case kTests[] = {
      {"/home/kim", nullptr, nullptr, "/home/kim/.config/qor/trust/",
       "/home/kim/.cache/qor/crl/"},
      {"/home/kim/", "", "", "/home/kim/.config/qor/trust/",
       "/home/kim/.cache/qor/crl/"},
      {"/home/kim", "/etc/qor/roots", "/var/cache/qor//", "/etc/qor/roots/",
       "/var/cache/qor/"},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(test.home);
    ScopedEnv home("HOME", test.home);
    ScopedEnv trust("QOR_TRUST_DIR", test.trust);
    ScopedEnv cache("QOR_CRL_CACHE_DIR", test.cache);
    const ValidationSettings settings = ValidationSettingsFromEnvironment();
    EXPECT_EQ(settings.trustDir, test.wantTrust);
    EXPECT_EQ(settings.cacheDir, test.wantCache);
    EXPECT_EQ(settings.crlFetch.maxBytes, 64u << 20);
  }
}

TEST(ValidationSettingsTest, DownloadLimitsAcceptWholeNumbersInRange) {
  struct Case {
    const char* maxFetches;
    const char* timeout;
    int wantFetches;
    long wantTotalMs;
  };
  const Case kTests[] = {
      {nullptr, nullptr, 16, 60000},
      {"1", "1", 1, 1000},
      {"100", "600", 100, 600000},
      {"0", "0", 16, 60000},
      {"101", "601", 16, 60000},
      {"-3", "", 16, 60000},
      {"4x", " 5", 16, 60000},
      {"99999999999999999999", "1e3", 16, 60000},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(std::string(test.maxFetches ? test.maxFetches : "(unset)") +
                 " / " + (test.timeout ? test.timeout : "(unset)"));
    ScopedEnv maxFetches("QOR_VALIDATION_MAX_FETCHES", test.maxFetches);
    ScopedEnv timeout("QOR_VALIDATION_TIMEOUT", test.timeout);
    const ValidationSettings settings = ValidationSettingsFromEnvironment();
    EXPECT_EQ(settings.limits.maxFetches, test.wantFetches);
    EXPECT_EQ(settings.limits.totalMs, test.wantTotalMs);
  }
}

TEST(FetchBudgetTest, NoDownloadMayOutlastTheValidation) {
  struct Case {
    long limitMs;
    long connectMs;
    long totalMs;
  };
  const Case kTests[] = {
      {60000, 5000, 15000},
      {1000, 5000, 15000},
      {1000, 500, 15000},
      {20000, 30000, 10000},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(std::to_string(test.limitMs) + " " +
                 std::to_string(test.connectMs) + " " +
                 std::to_string(test.totalMs));
    FetchBudget budget(FetchLimits{2, test.limitMs});
    HttpSettings wanted;
    wanted.connectTimeoutMs = test.connectMs;
    wanted.totalTimeoutMs = test.totalMs;
    wanted.maxBytes = 77;
    for (int attempt = 0; attempt < 2; ++attempt) {
      const std::optional<HttpSettings> cut = budget.Take(wanted);
      ASSERT_TRUE(cut);
      EXPECT_LE(cut->totalTimeoutMs, std::min(test.limitMs, test.totalMs));
      // Only the few milliseconds this test runs may be missing.
      EXPECT_GT(cut->totalTimeoutMs,
                std::min(test.limitMs, test.totalMs) - 500);
      EXPECT_EQ(cut->connectTimeoutMs,
                std::min(test.connectMs, cut->totalTimeoutMs));
      EXPECT_EQ(cut->maxBytes, 77u);
    }
    EXPECT_FALSE(budget.Take(wanted));
    EXPECT_NE(budget.SpentReason().find("limit of 2 downloads"),
              std::string::npos);
  }
}

TEST(HttpSettingsTest, TimeoutsAcceptWholeSecondsInRange) {
  struct Case {
    const char* connect;
    const char* total;
    long wantConnectMs;
    long wantTotalMs;
  };
  const Case kTests[] = {
      {nullptr, nullptr, 5000, 15000},
      {"2", "3", 2000, 3000},
      {"600", "1", 600000, 1000},
      {"0", "-4", 5000, 15000},
      {"601", "", 5000, 15000},
      {"2s", " 3", 5000, 15000},
      {"99999999999999999999", "x", 5000, 15000},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(std::string(test.connect ? test.connect : "(unset)") + " / " +
                 (test.total ? test.total : "(unset)"));
    ScopedEnv connect("QOR_HTTP_CONNECT_TIMEOUT", test.connect);
    ScopedEnv total("QOR_HTTP_TIMEOUT", test.total);
    const HttpSettings settings = HttpSettingsFromEnvironment(123);
    EXPECT_EQ(settings.connectTimeoutMs, test.wantConnectMs);
    EXPECT_EQ(settings.totalTimeoutMs, test.wantTotalMs);
    EXPECT_EQ(settings.maxBytes, 123u);
  }
}

TEST(ValidationUrlsTest, OnlyFetchableSchemesAreTaken) {
  tsatest::CertPlan plan{
      "urls",
      false,
      -tsatest::kDay,
      tsatest::kDay,
      {"http://127.0.0.1/a.cer", "ftp://127.0.0.1/b.cer",
       "ldap://127.0.0.1/cn=CA?cACertificate;binary"},
      {"file:///etc/passwd", "https://127.0.0.1/c.crl",
       "ldap://127.0.0.1/cn=CA?certificateRevocationList;binary",
       "gopher://127.0.0.1/x"}};
  tsatest::Cert cert = tsatest::IssueCert(plan, tsatest::SharedKey(0), nullptr,
                                          tsatest::SharedKey(0));
  EXPECT_EQ(CaIssuerUrls(cert.get()),
            (std::vector<std::string>{
                "http://127.0.0.1/a.cer",
                "ldap://127.0.0.1/cn=CA?cACertificate;binary"}));
  EXPECT_EQ(CrlUrls(cert.get()),
            (std::vector<std::string>{
                "https://127.0.0.1/c.crl",
                "ldap://127.0.0.1/cn=CA?certificateRevocationList;binary"}));
}

TEST(ValidationFilesTest, ParsesCertificatesInEveryPublishedForm) {
  tsatest::Cert a =
      tsatest::IssueCert({"A", true, -tsatest::kDay, tsatest::kDay, {}, {}},
                         tsatest::SharedKey(0), nullptr, tsatest::SharedKey(0));
  tsatest::Cert b =
      tsatest::IssueCert({"B", true, -tsatest::kDay, tsatest::kDay, {}, {}},
                         tsatest::SharedKey(1), nullptr, tsatest::SharedKey(1));
  STACK_OF(X509)* both = sk_X509_new_null();
  sk_X509_push(both, a.get());
  sk_X509_push(both, b.get());
  PKCS7* p7 = PKCS7_new();
  PKCS7_set_type(p7, NID_pkcs7_signed);
  PKCS7_content_new(p7, NID_pkcs7_data);
  PKCS7_add_certificate(p7, a.get());
  PKCS7_add_certificate(p7, b.get());
  unsigned char* der = nullptr;
  const int size = i2d_PKCS7(p7, &der);
  const std::string p7c(reinterpret_cast<char*>(der),
                        static_cast<std::size_t>(size));
  OPENSSL_free(der);
  PKCS7_free(p7);
  sk_X509_free(both);

  struct Case {
    const char* name;
    std::string bytes;
    int count;
  };
  const Case kTests[] = {
      {"DER", tsatest::Der(a.get()), 1},
      {"PEM with two", tsatest::Pem(a.get()) + tsatest::Pem(b.get()), 2},
      {"PKCS #7 certs-only", p7c, 2},
      {"garbage", "\x30\x03garbage", 0},
      {"empty", "", 0},
      {"broken PEM",
       "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", 0},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(test.name);
    UniquePtr<STACK_OF(X509)> certs = ParseCertificates(test.bytes);
    ASSERT_TRUE(certs);
    EXPECT_EQ(sk_X509_num(certs.get()), test.count);
  }
}

TEST(ValidationFilesTest, ReadsTrustFoldersOfPemAndDerFiles) {
  tsatest::TempDir dir;
  const std::string trust = dir.MakeDir("trust");
  tsatest::Cert a =
      tsatest::IssueCert({"A", true, -tsatest::kDay, tsatest::kDay, {}, {}},
                         tsatest::SharedKey(0), nullptr, tsatest::SharedKey(0));
  tsatest::Cert b =
      tsatest::IssueCert({"B", true, -tsatest::kDay, tsatest::kDay, {}, {}},
                         tsatest::SharedKey(1), nullptr, tsatest::SharedKey(1));
  tsatest::WriteFile(trust + "/a.pem", tsatest::Pem(a.get()));
  tsatest::WriteFile(trust + "/b.der", tsatest::Der(b.get()));
  tsatest::WriteFile(trust + "/notes.txt", "not a certificate");
  tsatest::WriteFile(trust + "/.hidden.pem", tsatest::Pem(b.get()));
  dir.MakeDir("trust/sub");
  UniquePtr<STACK_OF(X509)> certs = LoadCertificateFolder(trust);
  ASSERT_TRUE(certs);
  EXPECT_EQ(sk_X509_num(certs.get()), 2);
  UniquePtr<STACK_OF(X509)> none = LoadCertificateFolder(dir.Sub("missing"));
  ASSERT_TRUE(none);
  EXPECT_EQ(sk_X509_num(none.get()), 0);
}

TEST(ValidationFilesTest, StoresCacheFilesOrSaysWhyNot) {
  tsatest::TempDir dir;
  tsatest::WriteFile(dir.Sub("file"), "x");
  dir.MakeDir("cache/taken.crl");
  tsatest::WriteFile(dir.Sub("cache/taken.crl/keep"), "x");
  struct Case {
    const char* name;
    std::string folder;
    const char* file;
    StoreStatus status;
    bool created = false;
  };
  const Case kTests[] = {
      {"new nested folder", dir.Sub("a/b/c"), "list.crl", StoreStatus::kStored,
       true},
      {"existing folder", dir.Sub("cache"), "list.crl", StoreStatus::kStored},
      {"folder under a file", dir.Sub("file/crl"), "list.crl",
       StoreStatus::kFolderNotCreated},
      {"no folder", "", "list.crl", StoreStatus::kFolderNotCreated},
      {"name taken by a folder", dir.Sub("cache"), "taken.crl",
       StoreStatus::kNotWritten},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(StoreCacheFile(test.folder, test.file, "bytes"), test.status);
    if (test.status == StoreStatus::kStored) {
      EXPECT_EQ(tsatest::ReadFile(test.folder + "/" + test.file), "bytes");
    }
    if (test.created) {
      struct stat st {};
      ASSERT_EQ(stat(test.folder.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0077, 0u) << "the cache folder is the user's own";
    }
  }
  // No temporary file is left behind, whether the store worked or not.
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(dir.Sub("cache"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"list.crl", "taken.crl"}));
}

TEST(ValidationFilesTest, CacheNamesAreTheHexDigestOfTheUrl) {
  // SHA-256 of the empty text and of "abc".
  EXPECT_EQ(
      CacheFileName("", ".crl"),
      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855.crl");
  EXPECT_EQ(
      CacheFileName("abc", ".cer"),
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.cer");
}

TEST(HttpLdapTest, TakesTheFirstValueInEitherLayout) {
  struct Case {
    const char* name;
    std::string output;
    std::optional<std::string> value;
  };
  const Case kTests[] = {
      {"binary attribute, single colon",
       "DN: cn=CA,o=Test\n\tcertificateRevocationList;binary: MAEC\n\n",
       std::string("0\x01\x02")},
      {"LDIF double colon", "DN: cn=CA\n\tcertificateRevocationList:: MAEC\n\n",
       std::string("0\x01\x02")},
      {"text attribute", "DN: cn=CA\n\tdescription: hello\n\n",
       std::string("hello")},
      {"first of two entries",
       "DN: cn=A\n\tx;binary: QQ==\n\nDN: cn=B\n\tx;binary: Qg==\n\n",
       std::string("A")},
      {"no entry", "", std::nullopt},
      {"entry without values", "DN: cn=CA\n\n", std::nullopt},
      {"invalid Base64", "DN: cn=CA\n\tx;binary: ###=\n", std::nullopt},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(FirstLdapValue(test.output), test.value);
  }
}

TEST(HttpClientTest, RedactedUrlsKeepNoCredentials) {
  struct Case {
    const char* url;
    const char* redacted;
  };
  const Case kTests[] = {
      {"http://alice:secret@127.0.0.1:8080/tsa?token=abc#x",
       "http://127.0.0.1:8080/tsa"},
      {"https://127.0.0.1/tsa", "https://127.0.0.1/tsa"},
      {"ldap://127.0.0.1/cn=CA?certificateRevocationList",
       "ldap://127.0.0.1/cn=CA"},
      {"not a url", "(unparsable URL)"},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(test.url);
    EXPECT_EQ(RedactUrl(test.url), test.redacted);
  }
}

TEST(HttpClientTest, RefusesSchemesItWasNotAskedFor) {
  const HttpSettings settings = HttpSettingsFromEnvironment(1024);
  for (const char* url :
       {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
    SCOPED_TRACE(url);
    const HttpResult result = HttpGet(url, UrlSchemes::kDirectory, settings);
    EXPECT_FALSE(result.completed);
    EXPECT_TRUE(result.body.empty());
  }
  const HttpResult ldap =
      HttpGet("ldap://127.0.0.1:1/cn=x", UrlSchemes::kWeb, settings);
  EXPECT_FALSE(ldap.completed);
  EXPECT_EQ(ldap.error, "unsupported URL scheme");
}

}  // namespace
