// The certificate information of ordinal 12, checked against what the
// openssl command line reads from the same certificate.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "core/errors.h"
#include "core/ossl_ptr.h"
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

// Loads a certificate and key pair with ordinal_207, asks ordinal_12 for its information and
// checks the members of the answer one by one. The expected values come from a second source: the
// openssl command line, libcrypto, or the options in kArgs. The CertInfo fixture keeps the
// material and the id that ordinal_207 returns; every later call needs that id, and ordinal_4
// receives it at the end. The helpers bring openssl's output into the form the answer uses. The
// CertInfoNames tests load certificates of their own, because they need other texts inside them.
constexpr const char* kNotice =
    "\xEA\xB0\x9C\xEC\x9D\xB8 \xEB\xB2\x94\xEC\x9A\xA9";
// MembersMatchTheCertificate repeats these values as expected text for policy, distributionPoints
// and keySize, so both places must change together. The notice holds a space, hence the quoting
// for the shell.
const std::string kArgs =
    "--policy 1.2.410.200004.5.4.1.1 --policy-notice " + ShellQuote(kNotice) +
    " --crl-url " +
    ShellQuote("ldap://ldap.test:389/cn=dp1,ou=crl,o=Test,c=KR") +
    " --bits 3072";

// What `openssl x509 <options>` prints about the certificate.
std::string OpensslOutput(const std::string& certPath,
                          const std::string& options) {
  std::string out;
  // The options are appended unquoted on purpose: one string such as "-dateopt iso_8601
  // -startdate" must reach openssl as several arguments. A failing command is recorded as a test
  // failure, but the function still returns whatever was printed.
  EXPECT_EQ(RunCommand(ShellQuote(test::OpensslProgram()) +
                           " x509 -inform DER -noout -in " +
                           ShellQuote(certPath) + " " + options,
                       &out),
            0);
  return out;
}

// One line of `openssl x509 <options>` output, after its "name=" prefix.
std::string OpensslField(const std::string& certPath,
                         const std::string& options) {
  std::string out = OpensslOutput(certPath, options);
  // Only the first '=' ends the prefix, so "subject=CN=a,O=b" gives "CN=a,O=b" with the name's own
  // signs intact. Output without any '=' is kept whole.
  const std::size_t eq = out.find('=');
  out = eq == std::string::npos ? out : out.substr(eq + 1);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
    out.pop_back();
  }
  return out;
}

// "AB:CD" lines of an extension dump as "abcd".
std::string ExtensionHex(const std::string& certPath, const char* ext) {
  const std::string out = OpensslOutput(certPath, std::string("-ext ") + ext);
  // The first line is the extension's title, and its own digits and letters a to f would pass the
  // filter below, so reading starts after it. If there is no line end, npos + 1 wraps to 0 and the
  // whole text is read.
  const std::size_t nl = out.find('\n');
  std::string hex;
  for (char c : out.substr(nl + 1)) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      hex.push_back(
          static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  return hex;
}

// openssl prints the serial in hexadecimal while the answer carries it in decimal: "0A" becomes
// "10". BN_hex2bn allocates the number because bn starts as null, and the text from BN_bn2dec is
// copied before OPENSSL_free releases it.
std::string HexToDecimal(const std::string& hex) {
  BIGNUM* bn = nullptr;
  BN_hex2bn(&bn, hex.c_str());
  char* dec = BN_bn2dec(bn);
  std::string out(dec);
  OPENSSL_free(dec);
  BN_free(bn);
  return out;
}

// Joins the Base64 lines between the BEGIN and END lines into one unbroken string, the form in
// which the publicKey member is expected.
std::string PemBody(const std::string& pem) {
  std::string body;
  std::size_t pos = 0;
  while (pos < pem.size()) {
    const std::size_t end = pem.find('\n', pos);
    // Without a final line end, end is npos and the count is larger than what is left, so substr
    // takes the rest; the last line of the loop then moves pos to the end.
    const std::string line = pem.substr(pos, end - pos);
    if (line.rfind("-----", 0) != 0) {
      body += line;
    }
    pos = end == std::string::npos ? pem.size() : end + 1;
  }
  return body;
}

// Reads the signature value out of a DER certificate as lowercase hex, high half of each byte
// first: 0xA5 gives "a5". The input must be a parsable certificate.
std::string SignatureHex(const std::string& der) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  const ASN1_BIT_STRING* sig = nullptr;
  // sig points into x and is not freed separately, so its bytes have to be read before X509_free.
  X509_get0_signature(&sig, nullptr, x);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (int i = 0; i < ASN1_STRING_length(sig); ++i) {
    const unsigned char b = ASN1_STRING_get0_data(sig)[i];
    hex.push_back(kHex[b >> 4]);
    hex.push_back(kHex[b & 15]);
  }
  X509_free(x);
  return hex;
}

class CertInfo : public testing::Test {
 protected:
  void SetUp() override {
    // The material is borrowed from SharedMaterial and never freed here; kArgs selects which one.
    m_ = &test::SharedMaterial(kArgs);
    // Stops before the material's strings are used when it has no folder.
    ASSERT_FALSE(m_->folder.empty());
    const char* id = ordinal_207(m_->signCert.c_str(), m_->signKey.c_str(),
                                 m_->kmCert.c_str(), m_->kmKey.c_str(),
                                 m_->password.c_str());
    ASSERT_NE(id, nullptr) << Show(ordinal_67());
    id_ = id;
  }
  // GoogleTest runs this even when SetUp stopped at an assertion; id_ is then still empty and
  // ordinal_4 gets an empty string.
  void TearDown() override { ordinal_4(id_.c_str()); }

  const Material* m_ = nullptr;
  std::string id_;
};

// The flag "1" asks for vidRandom too. That member is left out of the table because its value
// cannot be read from the certificate; only its length is checked at the end.
TEST_F(CertInfo, MembersMatchTheCertificate) {
  const std::string answer = ordinal_12("SignCert", id_.c_str(), "1");
  const char* a = answer.c_str();
  const std::string cert = m_->signCertPath;
  // RFC2253 order puts the common name first, as the answer does. That option set would also write
  // bytes above 0x7F as backslash escapes; "-esc_msb" turns this off so that the UTF-8 name
  // compares byte for byte.
  const std::string rfc4514 = "-nameopt RFC2253,-esc_msb";
  struct Case {
    const char* member;
    std::string expected;
  };
  const std::string notBefore =
      OpensslField(cert, "-dateopt iso_8601 -startdate");
  // The answer carries this time in two forms. From "2026-12-22 17:10:28Z", the first 19
  // characters give validateTo, and characters 0 to 9, a 'T', characters 11 to 18 and a 'Z' give
  // "2026-12-22T17:10:28Z" for detailValidateTo.
  const std::string notAfter = OpensslField(cert, "-dateopt iso_8601 -enddate");
  // The member names are the literal keys of the answer, "singature" included; a different
  // spelling here would look up a different member.
  const Case kCases[] = {
      {"policy", "1.2.410.200004.5.4.1.1"},
      {"certPEM", m_->signCert},
      {"encryptCertPEM", m_->kmCert},
      {"userDN", OpensslField(cert, "-subject " + rfc4514)},
      {"serial", HexToDecimal(OpensslField(cert, "-serial"))},
      // openssl prints "2026-12-22 17:10:28Z".
      {"validateFrom", notBefore.substr(0, 19)},
      {"validateTo", notAfter.substr(0, 19)},
      {"signatureAlgorithmID", "1.2.840.113549.1.1.11"},
      {"issuer", "WendrelTestCA"},
      {"issueDN", OpensslField(cert, "-issuer " + rfc4514)},
      {"userPublicKeyAlgorithmID", "1.2.840.113549.1.1.1"},
      {"detailValidateTo",
       notAfter.substr(0, 10) + "T" + notAfter.substr(11, 8) + "Z"},
      {"singature", SignatureHex(test::ReadFile(cert))},
      {"username", "\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99"},
      {"usage", "digitalSignature, nonRepudiation"},
      {"policyToName", kNotice},
      {"distributionPoints", "ldap://ldap.test:389/cn=dp1,ou=crl,o=Test,c=KR"},
      {"authorityKeyID", ExtensionHex(cert, "authorityKeyIdentifier")},
      {"userKeyID", ExtensionHex(cert, "subjectKeyIdentifier")},
      {"publicKey", PemBody(OpensslOutput(cert, "-pubkey"))},
      {"keySize", "3072"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.member);
    // An absent member reads as "", as VidRandomOnlyWhenAskedFor shows, so an expected value that
    // came out empty could match a missing member. This check rules that out.
    EXPECT_FALSE(c.expected.empty());
    EXPECT_EQ(Member(a, c.member), c.expected);
  }
  // The subject is also compared with a written-out text, which does not depend on openssl's
  // formatting. The username member is the part of this common name before "()".
  EXPECT_EQ(Member(a, "userDN"),
            "CN=\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99()0001234567890123,"
            "OU=TestBank,OU=personal,O=WendrelTestCA,C=KR");
  // 20 bytes fill seven groups of three, the last one padded, and 7 * 4 = 28 characters.
  EXPECT_EQ(Member(a, "vidRandom").size(), 28u);  // 20 bytes in Base64
}

TEST_F(CertInfo, AllMembersInTheRecordOrder) {
  const std::string a = ordinal_12("SignCert", id_.c_str(), "1");
  const char* kOrder[] = {"policy",
                          "certPEM",
                          "encryptCertPEM",
                          "userDN",
                          "vidRandom",
                          "serial",
                          "validateFrom",
                          "validateTo",
                          "signatureAlgorithmID",
                          "issuer",
                          "issueDN",
                          "userPublicKeyAlgorithmID",
                          "detailValidateTo",
                          "singature",
                          "username",
                          "usage",
                          "policyToName",
                          "distributionPoints",
                          "authorityKeyID",
                          "userKeyID",
                          "publicKey",
                          "keySize"};
  std::size_t last = 0;
  for (const char* name : kOrder) {
    SCOPED_TRACE(name);
    // The quotes and the colon are part of the search text, so "policy" does not stop at
    // "policyToName".
    const std::size_t at = a.find("\"" + std::string(name) + "\":");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(at, last);
    last = at;
  }
  // kOrder has 22 names, each found above, so an equal count means the answer has no further
  // member.
  EXPECT_EQ(test::ParseAnswer(a.c_str()).getMemberNames().size(), 22u);
}

// Only "1" among the values used here yields vidRandom; other affirmative words and null count as
// not asking.
TEST_F(CertInfo, VidRandomOnlyWhenAskedFor) {
  for (const char* flag : {"0", "", "true", "Y"}) {
    SCOPED_TRACE(flag);
    const char* a = ordinal_12("SignCert", id_.c_str(), flag);
    EXPECT_EQ(Member(a, "vidRandom"), "") << a;
    // Shows that the call itself succeeded, so the empty vidRandom comes from the flag and not
    // from an error answer.
    EXPECT_FALSE(Member(a, "certPEM").empty());
  }
  EXPECT_EQ(Member(ordinal_12("SignCert", id_.c_str(), nullptr), "vidRandom"),
            "");
}

TEST_F(CertInfo, KeyManagementCertificate) {
  const char* a = ordinal_12("KmCert", id_.c_str(), "0");
  EXPECT_EQ(Member(a, "certPEM"), m_->kmCert) << a;
  EXPECT_EQ(Member(a, "usage"), "keyEncipherment, dataEncipherment");
  // An empty type describes the signing certificate.
  EXPECT_EQ(Member(ordinal_12("", id_.c_str(), "0"), "certPEM"), m_->signCert);
  EXPECT_EQ(Member(ordinal_12(nullptr, id_.c_str(), "0"), "certPEM"),
            m_->signCert);
}

TEST_F(CertInfo, Failures) {
  EXPECT_EQ(ErrorCode(ordinal_12("Bogus", id_.c_str(), "1")),
            err::kCertTypeUnknown);
  EXPECT_EQ(ErrorCode(ordinal_12("SignCert", "0123", "1")),
            err::kCertIdUnknown);
  EXPECT_EQ(ErrorCode(ordinal_12("SignCert", "", "1")), err::kInvalidArgument);
  EXPECT_EQ(ErrorCode(ordinal_12("SignCert", nullptr, "1")),
            err::kInvalidArgument);
  // Loaded again without a key management pair: "KmCert" is a valid type here but has nothing
  // behind it, and the expected code is the same as for an unknown type. TearDown releases only
  // id_, so this second id is released in the test.
  const char* id = ordinal_207(m_->signCert.c_str(), m_->signKey.c_str(), "",
                               "", m_->password.c_str());
  ASSERT_NE(id, nullptr);
  const std::string withoutKm = id;
  EXPECT_EQ(ErrorCode(ordinal_12("KmCert", withoutKm.c_str(), "1")),
            err::kCertTypeUnknown);
  ordinal_4(withoutKm.c_str());
}

// The options give a policy but no notice, so the name falls back to the identifier. They give no
// CRL address either, so the expected one is what the material carries by default.
TEST(CertInfoNames, PolicyNameFallsBackToTheOid) {
  const Material& m = test::SharedMaterial("--policy 1.2.410.200004.5.2.1.1");
  const char* id = ordinal_207(m.signCert.c_str(), m.signKey.c_str(), "", "",
                               m.password.c_str());
  ASSERT_NE(id, nullptr) << Show(ordinal_67());
  const std::string loaded = id;
  const char* a = ordinal_12("SignCert", loaded.c_str(), "1");
  EXPECT_EQ(Member(a, "policyToName"), "1.2.410.200004.5.2.1.1") << a;
  EXPECT_EQ(Member(a, "distributionPoints"),
            "http://crl.wendrel.test/test-ca.crl");
  ordinal_4(loaded.c_str());
}

// A certificate for `key` (self-issued) whose common name, policy notice and
// CRL distribution point hold the given bytes, NUL bytes included; Base64
// DER, empty on failure.
std::string CertificateWithTexts(EVP_PKEY* key, const std::string& cn,
                                 const std::string& notice,
                                 const std::string& uri) {
  UniquePtr<X509> x(X509_new());
  X509_NAME* name = X509_get_subject_name(x.get());
  const auto* cnBytes = reinterpret_cast<const unsigned char*>(cn.data());
  // Version value 2 means X.509 v3, which extensions require. The conditions run in order, and the
  // issuer comes last because it copies the subject name, which must already hold the common name.
  // Passing cn with its size keeps NUL bytes that a terminated string would lose.
  if (X509_set_version(x.get(), 2) != 1 ||
      ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 7) != 1 ||
      X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(x.get()), 3600) == nullptr ||
      X509_set_pubkey(x.get(), key) != 1 ||
      X509_NAME_add_entry_by_NID(name, NID_commonName, V_ASN1_UTF8STRING,
                                 cnBytes, static_cast<int>(cn.size()), -1,
                                 0) != 1 ||
      X509_set_issuer_name(x.get(), name) != 1) {
    return {};
  }

  UniquePtr<CERTIFICATEPOLICIES> policies(sk_POLICYINFO_new_null());
  POLICYINFO* policy = POLICYINFO_new();
  // The pushed element now belongs to the stack, and everything hung below it is freed along with
  // policies.
  sk_POLICYINFO_push(policies.get(), policy);
  policy->policyid = OBJ_txt2obj("1.2.410.200004.5.2.1.2", 1);
  policy->qualifiers = sk_POLICYQUALINFO_new_null();
  POLICYQUALINFO* qualifier = POLICYQUALINFO_new();
  sk_POLICYQUALINFO_push(policy->qualifiers, qualifier);
  qualifier->pqualid = OBJ_nid2obj(NID_id_qt_unotice);
  qualifier->d.usernotice = USERNOTICE_new();
  qualifier->d.usernotice->exptext = ASN1_STRING_type_new(V_ASN1_UTF8STRING);
  ASN1_STRING_set(qualifier->d.usernotice->exptext, notice.data(),
                  static_cast<int>(notice.size()));

  UniquePtr<CRL_DIST_POINTS> points(sk_DIST_POINT_new_null());
  DIST_POINT* point = DIST_POINT_new();
  sk_DIST_POINT_push(points.get(), point);
  point->distpoint = DIST_POINT_NAME_new();
  // Type 0 selects the fullname member of the union, which the next line fills.
  point->distpoint->type = 0;
  point->distpoint->name.fullname = GENERAL_NAMES_new();
  GENERAL_NAME* general = GENERAL_NAME_new();
  ASN1_IA5STRING* ia5 = ASN1_IA5STRING_new();
  ASN1_STRING_set(ia5, uri.data(), static_cast<int>(uri.size()));
  // Hands ia5 over to general, which in turn goes to the point's name list, so neither is freed
  // here.
  GENERAL_NAME_set0_value(general, GEN_URI, ia5);
  sk_GENERAL_NAME_push(point->distpoint->name.fullname, general);

  // The extensions are encoded copies, so both stacks stay with their owners. Signing comes last
  // because the signature covers the extensions; X509_sign returns the signature's length, hence
  // the test for a positive value.
  if (X509_add1_ext_i2d(x.get(), NID_certificate_policies, policies.get(), 0,
                    X509V3_ADD_DEFAULT) != 1 ||
      X509_add1_ext_i2d(x.get(), NID_crl_distribution_points, points.get(), 0,
                    X509V3_ADD_DEFAULT) != 1 ||
      X509_sign(x.get(), key, EVP_sha256()) <= 0) {
    return {};
  }
  unsigned char* der = nullptr;
  // With der null, i2d_X509 allocates the buffer, which is copied into out before it is freed.
  const int n = i2d_X509(x.get(), &der);
  if (n <= 0) {
    return {};
  }
  const std::string out(reinterpret_cast<const char*>(der),
                        static_cast<std::size_t>(n));
  OPENSSL_free(der);
  return test::Base64(out);
}

// A NUL byte in a certificate text, as in a name forged to read as another
// ("bank.test<NUL>.evil.test"): every text member writes it escaped, as the
// subject name already is, so no reader of NUL-terminated text sees it cut.
TEST(CertInfoNames, ControlBytesAreEscapedLikeTheSubjectName) {
  using namespace std::string_literals;
  // The plain format lets the key be parsed directly from its DER bytes below, without a password.
  const Material& m = test::SharedMaterial("--format plain");
  const std::string keyDer = test::UnBase64(m.signKey);
  const auto* p = reinterpret_cast<const unsigned char*>(keyDer.data());
  UniquePtr<EVP_PKEY> key(
      d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(keyDer.size())));
  ASSERT_TRUE(key);
  // The s suffix keeps the full length of each literal; as a const char* the text would end at its
  // first NUL.
  const std::string cert = CertificateWithTexts(
      key.get(), "bank.test\0.evil\\x()0001"s, "Notice\0\ttext"s,
      "http://crl.test/a\0.evil"s);
  ASSERT_FALSE(cert.empty());
  const char* id = ordinal_207(cert.c_str(), m.signKey.c_str(), "", "",
                               m.password.c_str());
  ASSERT_NE(id, nullptr) << Show(ordinal_67());
  const std::string loaded = id;
  const char* a = ordinal_12("SignCert", loaded.c_str(), "0");
  struct Case {
    const char* member;
    std::string expected;
  };
  // Raw strings show the escapes as they appear: NUL as \00, tab as \09, a backslash doubled. The
  // username still ends at "()". This issuer has no organization, so the issuer member is expected
  // to show the common name.
  const Case kCases[] = {
      {"userDN", R"(CN=bank.test\00.evil\\x()0001)"},
      {"username", R"(bank.test\00.evil\\x)"},
      {"issuer", R"(bank.test\00.evil\\x()0001)"},
      {"policyToName", R"(Notice\00\09text)"},
      {"distributionPoints", R"(http://crl.test/a\00.evil)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.member);
    EXPECT_EQ(Member(a, c.member), c.expected) << Show(a);
  }
  ordinal_4(loaded.c_str());
}

}  // namespace
}  // namespace qor
