// The loaded certificate's information through GetCertInfomation and the
// shortcuts, compared with what `openssl x509` and the OpenSSL library read
// from the same certificate and key files.
#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace wendrel::e2e {
namespace {

// Checks the certificate fields the library reports against values worked out separately with the
// openssl command and the OpenSSL library. Each InfoCase describes the material to make; after
// Load, ExpectedFields reads the same certificate and builds a map from lookup name to value,
// which is compared with GetCertInfomation and with the shortcut functions. The small helpers
// above it each turn one part of a certificate or key into the text form the library uses. The
// lookups need a loaded certificate, and the second test checks the empty answers and the error
// code without one.
constexpr char kNotice[] =
    "\xec\xa0\x84\xec\x9e\x90\xec\x84\x9c\xeb\xaa\x85 \xec\x8b\x9c\xed\x97\x98 "
    "\xec\xa0\x95\xec\xb1\x85";  // "전자서명 시험 정책"
// Put into the certificate of the first case only. The expected value is read back from the
// certificate's extension, not taken from this constant.
constexpr char kCrlUrl[] = "http://crl.e2e.test/dp1.crl";

// The free function is a template argument, so the deleter holds no data. unique_ptr does not call
// it for a null pointer.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;

// The decimal digits of a hexadecimal number of any length.
std::string HexToDecimal(const std::string& hex) {
  // Each hex digit multiplies the number by 16 and adds itself. For "1F": 1 gives {1}; then 1 * 16
  // + 15 = 31 leaves 1 and carries 3, giving {1, 3}, read backwards as "31". Empty input gives
  // "0", and leading zeros add no digits. The input must hold hex digits only.
  std::vector<int> digits{0};  // decimal, least significant first
  for (char c : hex) {
    int carry = std::isdigit(static_cast<unsigned char>(c))
                    ? c - '0'
                    : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    for (int& digit : digits) {
      int value = digit * 16 + carry;
      digit = value % 10;
      carry = value / 10;
    }
    // The carry can be as large as 15, from 9 * 16 + 15 = 159, so one step may add two decimal
    // digits.
    for (; carry > 0; carry /= 10) {
      digits.push_back(carry % 10);
    }
  }
  std::string text;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    text += static_cast<char>('0' + *it);
  }
  return text;
}

// One value that `openssl x509` prints as "name=value".
std::string X509Output(const std::string& derPath, const std::string& option) {
  // -esc_msb leaves non-ASCII characters as plain UTF-8 instead of escaped bytes, and iso_8601
  // gives dates as "YYYY-MM-DD HH:MM:SSZ".
  CommandResult result =
      Shell(Openssl() + " x509 -inform DER -in " + Quote(derPath) + " -noout " +
            option + " -nameopt RFC2253,-esc_msb -dateopt iso_8601");
  EXPECT_EQ(result.status, 0) << result.err;
  std::string text = result.out;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  // Cuts at the first "=" only, as names hold more of them: "subject=CN=x,O=y" gives "CN=x,O=y".
  size_t equals = text.find('=');
  return equals == std::string::npos ? text : text.substr(equals + 1);
}

// no_name=1 asks for the dotted numbers even where OpenSSL knows a name for the object.
std::string Oid(const ASN1_OBJECT* object) {
  char buffer[128];
  int n = OBJ_obj2txt(buffer, sizeof buffer, object, /*no_name=*/1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

// A null string gives empty text, so a missing key identifier is expected as "". The length is
// passed on because the bytes may hold zeros.
std::string Bytes(const ASN1_STRING* s) {
  return s == nullptr
             ? ""
             : std::string(
                   reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                   static_cast<size_t>(ASN1_STRING_length(s)));
}

// Finds the first entry of this kind, as the search starts after index -1; a name without one
// gives "". The conversion brings the different ASN.1 string types to UTF-8 in a buffer that the
// caller has to free.
std::string NameEntry(const X509_NAME* name, int nid) {
  int index = X509_NAME_get_index_by_NID(name, nid, -1);
  if (index < 0) {
    return "";
  }
  unsigned char* utf8 = nullptr;
  int n = ASN1_STRING_to_UTF8(
      &utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
  std::string text = n >= 0 ? std::string(reinterpret_cast<char*>(utf8),
                                          static_cast<size_t>(n))
                            : "";
  OPENSSL_free(utf8);
  return text;
}

// Names come out in the order of the table, joined by ", ": the first two bits give
// "digitalSignature, nonRepudiation".
std::string UsageNames(const X509* cert) {
  static constexpr struct {
    uint32_t bit;
    const char* name;
  } kUsages[] = {
      {KU_DIGITAL_SIGNATURE, "digitalSignature"},
      {KU_NON_REPUDIATION, "nonRepudiation"},
      {KU_KEY_ENCIPHERMENT, "keyEncipherment"},
      {KU_DATA_ENCIPHERMENT, "dataEncipherment"},
      {KU_KEY_AGREEMENT, "keyAgreement"},
      {KU_KEY_CERT_SIGN, "keyCertSign"},
      {KU_CRL_SIGN, "cRLSign"},
      {KU_ENCIPHER_ONLY, "encipherOnly"},
      {KU_DECIPHER_ONLY, "decipherOnly"},
  };
  uint32_t bits = X509_get_key_usage(const_cast<X509*>(cert));
  std::string names;
  for (const auto& usage : kUsages) {
    if ((bits & usage.bit) != 0) {
      names += (names.empty() ? "" : ", ") + std::string(usage.name);
    }
  }
  return names;
}

// Only the first policy counts. The decoded list belongs to the caller, so its OID is copied into
// a string before the list is freed; without the extension the list is null and the result empty.
std::string FirstPolicy(const X509* cert) {
  auto* policies = static_cast<CERTIFICATEPOLICIES*>(
      X509_get_ext_d2i(cert, NID_certificate_policies, nullptr, nullptr));
  std::string oid = policies != nullptr && sk_POLICYINFO_num(policies) > 0
                        ? Oid(sk_POLICYINFO_value(policies, 0)->policyid)
                        : "";
  CERTIFICATEPOLICIES_free(policies);
  return oid;
}

std::string DistributionPoints(const X509* cert) {
  auto* points = static_cast<CRL_DIST_POINTS*>(
      X509_get_ext_d2i(cert, NID_crl_distribution_points, nullptr, nullptr));
  std::string uris;
  for (int i = 0; points != nullptr && i < sk_DIST_POINT_num(points); ++i) {
    DIST_POINT_NAME* name = sk_DIST_POINT_value(points, i)->distpoint;
    // The name is optional, and type 0 is the full name. Another type uses a different member of
    // the union, so fullname must not be read for it.
    if (name == nullptr || name->type != 0) {
      continue;
    }
    for (int j = 0; j < sk_GENERAL_NAME_num(name->name.fullname); ++j) {
      GENERAL_NAME* general = sk_GENERAL_NAME_value(name->name.fullname, j);
      // A full name may also hold other kinds of names. Only URIs are collected, joined by "|"
      // across all points.
      if (general->type == GEN_URI) {
        uris += (uris.empty() ? "" : "|") +
                Bytes(general->d.uniformResourceIdentifier);
      }
    }
  }
  CRL_DIST_POINTS_free(points);
  return uris;
}

// The identity-check value of an unencrypted PKCS #8 key.
std::string IdentityCheckValue(const std::string& keyDer) {
  // Decoding moves this pointer forward, so it is a separate variable and not the string's own
  // data pointer.
  const auto* p = reinterpret_cast<const unsigned char*>(keyDer.data());
  PKCS8_PRIV_KEY_INFO* info =
      d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(keyDer.size()));
  if (info == nullptr) {
    ADD_FAILURE() << "the plain key is no PKCS #8";
    return "";
  }
  std::string value;
  // The 1 allows only the dotted form, so the text is not looked up as a name.
  ASN1_OBJECT* oid = OBJ_txt2obj("1.2.410.200004.10.1.1.3", 1);
  const STACK_OF(X509_ATTRIBUTE)* attributes = PKCS8_pkey_get0_attrs(info);
  int index = X509at_get_attr_by_OBJ(attributes, oid, -1);
  if (index >= 0) {
    ASN1_TYPE* type =
        X509_ATTRIBUTE_get0_type(X509at_get_attr(attributes, index), 0);
    if (type != nullptr && type->type == V_ASN1_BIT_STRING) {
      // Bytes makes a copy, which is needed because the bit string belongs to info and goes away
      // with it below. An attribute that is missing or of another type leaves the value empty.
      value = Bytes(type->value.bit_string);
    }
  }
  ASN1_OBJECT_free(oid);
  PKCS8_PRIV_KEY_INFO_free(info);
  return value;
}

// Every field as the library's lookup name and the value read from the
// certificate independently.
// The identity-check value is read only from a plain key.
std::map<std::string, std::string> ExpectedFields(const Material& material,
                                                  const std::string& notice,
                                                  bool plainKey) {
  const std::string derPath = material.folder + "/signCert.der";
  const auto* p =
      reinterpret_cast<const unsigned char*>(material.signCert.data());
  X509Ptr cert(
      d2i_X509(nullptr, &p, static_cast<long>(material.signCert.size())));
  if (cert == nullptr) {
    // ASSERT macros need a function returning void, so the failure is recorded here and an empty
    // map returned.
    ADD_FAILURE() << "openssl cannot read the certificate";
    return {};
  }
  const ASN1_BIT_STRING* signature = nullptr;
  const X509_ALGOR* signatureAlgorithm = nullptr;
  // The get0 calls here hand out pointers into the certificate. They are not freed and stay valid
  // only while cert lives, which is until the end of this function.
  X509_get0_signature(&signature, &signatureAlgorithm, cert.get());
  const ASN1_OBJECT* signatureOid = nullptr;
  X509_ALGOR_get0(&signatureOid, nullptr, nullptr, signatureAlgorithm);
  X509_PUBKEY* publicKey = X509_get_X509_PUBKEY(cert.get());
  ASN1_OBJECT* publicKeyOid = nullptr;
  X509_PUBKEY_get0_param(&publicKeyOid, nullptr, nullptr, nullptr, publicKey);
  unsigned char* spki = nullptr;
  // With a null pointer passed in, OpenSSL allocates the buffer itself. A failure gives a negative
  // length, which max turns into an empty text.
  int spkiLength = i2d_X509_PUBKEY(publicKey, &spki);
  const std::string publicKeyDer(reinterpret_cast<char*>(spki),
                                 static_cast<size_t>(std::max(spkiLength, 0)));
  OPENSSL_free(spki);

  const X509_NAME* issuer = X509_get_issuer_name(cert.get());
  // The label is the issuer's organization, or its common name where there is no organization.
  std::string issuerLabel = NameEntry(issuer, NID_organizationName);
  if (issuerLabel.empty()) {
    issuerLabel = NameEntry(issuer, NID_commonName);
  }
  const std::string commonName =
      NameEntry(X509_get_subject_name(cert.get()), NID_commonName);
  const std::string policy = FirstPolicy(cert.get());
  const std::string vid = plainKey ? IdentityCheckValue(material.signKey) : "";
  std::string notAfter = X509Output(derPath, "-enddate");
  std::string notBefore = X509Output(derPath, "-startdate");
  auto plain = [](std::string iso) {  // "YYYY-MM-DD HH:MM:SSZ" without Z
    if (!iso.empty() && iso.back() == 'Z') {
      iso.pop_back();
    }
    return iso;
  };
  // This field keeps the Z and gets a T: "2030-01-02 03:04:05Z" becomes "2030-01-02T03:04:05Z",
  // while validateTo is "2030-01-02 03:04:05".
  std::string detailTo = notAfter;
  std::replace(detailTo.begin(), detailTo.end(), ' ', 'T');

  // username is the common name up to the first "(", or all of it without one: "Kim(1)" gives
  // "Kim". policyToName falls back to the policy's OID when the case has no notice.
  return {
      {"policy", policy},
      {"certPEM", Base64(material.signCert)},
      {"encryptCertPEM", Base64(material.kmCert)},
      {"userDN", X509Output(derPath, "-subject")},
      {"vidRandom", Base64(vid)},
      {"serial", HexToDecimal(X509Output(derPath, "-serial"))},
      {"validateFrom", plain(notBefore)},
      {"validateTo", plain(notAfter)},
      {"signatureAlgorithmID", Oid(signatureOid)},
      {"issuer", issuerLabel},
      {"issuerDN", X509Output(derPath, "-issuer")},
      {"userPublicKeyAlgorithmID", Oid(publicKeyOid)},
      {"detailValidateTo", detailTo},
      {"signature", Hex(Bytes(signature))},
      {"username", commonName.substr(0, commonName.find('('))},
      {"usage", UsageNames(cert.get())},
      {"policyToName", notice.empty() ? policy : notice},
      {"distributionPoints", DistributionPoints(cert.get())},
      {"authorityKeyID", Hex(Bytes(X509_get0_authority_key_id(cert.get())))},
      {"userKeyID", Hex(Bytes(X509_get0_subject_key_id(cert.get())))},
      {"publicKey", Base64(publicKeyDer)},
      {"keySize",
       std::to_string(EVP_PKEY_get_bits(X509_get0_pubkey(cert.get())))},
  };
}

std::string Upper(std::string text) {
  for (char& c : text) {
    // toupper is undefined for negative values, which a plain char may hold, hence the cast first.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

// The shortcuts and the field each returns.
struct Shortcut {
  const char* name;
  // Points to a member of LibraryApi that is itself a function pointer, so a call first picks the
  // member from api and then calls it: (api.*function)().
  char* (*wendrel::testing::LibraryApi::*function)(void);
  // Has to be a key of the map that ExpectedFields returns; the first test skips a shortcut whose
  // field is not in it.
  const char* field;
};

const Shortcut kShortcuts[] = {
    {"GetCertUserSign", &wendrel::testing::LibraryApi::GetCertUserSign,
     "certPEM"},
    {"GetCertUserKM", &wendrel::testing::LibraryApi::GetCertUserKM,
     "encryptCertPEM"},
    {"GetCertSubjectDN", &wendrel::testing::LibraryApi::GetCertSubjectDN,
     "userDN"},
    {"GetCertUserKeyRNumber",
     &wendrel::testing::LibraryApi::GetCertUserKeyRNumber, "vidRandom"},
    {"GetCertSerialNumber", &wendrel::testing::LibraryApi::GetCertSerialNumber,
     "serial"},
    {"GetCertValidateFrom", &wendrel::testing::LibraryApi::GetCertValidateFrom,
     "validateFrom"},
    {"GetCertValidateTo", &wendrel::testing::LibraryApi::GetCertValidateTo,
     "validateTo"},
};

// Two kinds of material: a plain key with a key-management pair and a
// policy notice, and the default encrypted key without either.
struct InfoCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  std::string arguments;
  std::string notice;
  bool withKm;
  bool plainKey;
};

// GoogleTest finds this by the argument's type and prints the name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

// The flags must agree with the arguments: --no-km goes with withKm false, and --format plain with
// plainKey true. Otherwise the expected values describe other material.
const InfoCase kInfoCases[] = {
    {"PlainWithNoticeAndKm",
     "--format plain --policy-notice " + Quote(kNotice) + " --crl-url " +
         Quote(kCrlUrl),
     kNotice, true, true},
    {"SeedPbeWithoutNotice", "--no-km", "", false, false},
};

class CertInfoTest : public E2eTest,
                     public ::testing::WithParamInterface<InfoCase> {};

TEST_P(CertInfoTest, FieldsMatchOpenssl) {
  const InfoCase& c = GetParam();
  const Material& material = MaterialFor(c.arguments);
  ASSERT_FALSE(material.signCert.empty());
  // The Korean notice is compared byte for byte with UTF-8 text, so the library has to answer in
  // UTF-8 as well.
  ASSERT_EQ(api.SetCharset("UTF-8", "UTF-8"), 0u);
  ASSERT_FALSE(Load(material, c.withKm).empty()) << LastError();

  std::map<std::string, std::string> expected =
      ExpectedFields(material, c.notice, c.plainKey);
  if (!c.withKm) {
    // Without the key-management pair loaded, the field is expected to be empty whatever the
    // material's folder holds.
    expected["encryptCertPEM"] = "";
  }
  if (!c.plainKey) {
    // The encrypted key's value cannot be read here: only its size.
    EXPECT_EQ(UnBase64(Take(api.GetCertInfomation("vidRandom"))).size(), 20u);
    // ExpectedFields left "" here for an encrypted key, which would not match the 20 bytes.
    // Erasing the entry also makes the shortcut loop pass over GetCertUserKeyRNumber.
    expected.erase("vidRandom");
  }
  for (const auto& [name, value] : expected) {
    SCOPED_TRACE(name);
    // Lookup names work in either case: "serial" and "SERIAL" must give the same value.
    for (const std::string& lookup : {name, Upper(name)}) {
      EXPECT_EQ(Take(api.GetCertInfomation(lookup.c_str())), value)
          << "lookup " << lookup;
    }
  }
  for (const Shortcut& shortcut : kShortcuts) {
    SCOPED_TRACE(shortcut.name);
    // Asks with count first, because operator[] would add an empty entry for a missing field and
    // compare against that.
    if (expected.count(shortcut.field) != 0) {
      EXPECT_EQ(Take((api.*shortcut.function)()), expected[shortcut.field]);
    }
  }
  EXPECT_EQ(Take(api.GetCertInfomation("noSuchField")), "");
}

TEST_P(CertInfoTest, NothingWithoutALoadedCertificate) {
  const InfoCase& c = GetParam();
  const Material& material = MaterialFor(c.arguments);
  ASSERT_FALSE(material.signCert.empty());
  // The order matters: the first pass needs a library with nothing loaded yet, the second loads
  // and unloads before asking again.
  for (bool loadedBefore : {false, true}) {
    SCOPED_TRACE(loadedBefore ? "after unloading" : "before loading");
    if (loadedBefore) {
      ASSERT_FALSE(Load(material, c.withKm).empty()) << LastError();
      api.UnloadUserKeyCert();
    }
    EXPECT_EQ(Take(api.GetCertInfomation("serial")), "");
    // The empty text alone proves little, as an unknown field also gives one. The error code shows
    // that no certificate was loaded.
    EXPECT_EQ(api.GetLastErrorCode(), kNoCertID);
    for (const Shortcut& shortcut : kShortcuts) {
      SCOPED_TRACE(shortcut.name);
      EXPECT_EQ(Take((api.*shortcut.function)()), "");
      EXPECT_EQ(api.GetLastErrorCode(), kNoCertID);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(E2e, CertInfoTest, ::testing::ValuesIn(kInfoCases),
                         [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace wendrel::e2e
