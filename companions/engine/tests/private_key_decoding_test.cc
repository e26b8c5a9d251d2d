// Plain PKCS #8 keys of every type decode to the key that was encoded: RSA
// keys through the RSA decoder alone, the others (RSA-PSS, EC) through
// OpenSSL's general decoding; a key whose body does not parse is refused
// the same way on both paths.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/ossl_ptr.h"
#include "keys/private_key.h"

namespace qor {
namespace {

std::string Pkcs8Der(const PKCS8_PRIV_KEY_INFO* p8) {
  unsigned char* der = nullptr;
  const int n = i2d_PKCS8_PRIV_KEY_INFO(p8, &der);
  std::string out;
  if (n > 0) {
    out.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n));
  }
  OPENSSL_free(der);
  return out;
}

std::string Pkcs8DerOf(EVP_PKEY* key) {
  UniquePtr<PKCS8_PRIV_KEY_INFO> p8(EVP_PKEY2PKCS8(key));
  return p8 ? Pkcs8Der(p8.get()) : std::string();
}

// A PKCS #8 structure of `nid` around `body`, which need not be a key.
std::string Pkcs8Around(int nid, const std::string& body) {
  UniquePtr<PKCS8_PRIV_KEY_INFO> p8(PKCS8_PRIV_KEY_INFO_new());
  auto* data =
      static_cast<unsigned char*>(OPENSSL_memdup(body.data(), body.size()));
  if (!p8 || data == nullptr ||
      PKCS8_pkey_set0(p8.get(), OBJ_nid2obj(nid), 0, V_ASN1_NULL, nullptr, data,
                      static_cast<int>(body.size())) != 1) {
    OPENSSL_free(data);
    return {};
  }
  return Pkcs8Der(p8.get());
}

UniquePtr<EVP_PKEY> RsaPssKey() {
  UniquePtr<EVP_PKEY_CTX> ctx(
      EVP_PKEY_CTX_new_from_name(nullptr, "RSA-PSS", nullptr));
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 2048) != 1 ||
      EVP_PKEY_generate(ctx.get(), &key) != 1) {
    return nullptr;
  }
  return UniquePtr<EVP_PKEY>(key);
}

Expected<DecodedKey> Decode(const std::string& der) {
  return DecodePrivateKey(
      ByteView(reinterpret_cast<const unsigned char*>(der.data()), der.size()),
      "");
}

TEST(PrivateKeyDecoding, EachKeyTypeComesBackAsItWasEncoded) {
  struct Case {
    const char* type;
    UniquePtr<EVP_PKEY> key;
  };
  std::vector<Case> cases;
  cases.push_back({"RSA", UniquePtr<EVP_PKEY>(EVP_RSA_gen(2048))});
  cases.push_back({"RSA-PSS", RsaPssKey()});
  cases.push_back({"EC", UniquePtr<EVP_PKEY>(EVP_EC_gen("P-256"))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_TRUE(c.key);
    const std::string der = Pkcs8DerOf(c.key.get());
    ASSERT_FALSE(der.empty());
    Expected<DecodedKey> decoded = Decode(der);
    ASSERT_TRUE(decoded) << decoded.failure().message;
    EXPECT_EQ(decoded->protection, KeyProtection::kPlain);
    EXPECT_TRUE(EVP_PKEY_is_a(decoded->key.get(), c.type));
    EXPECT_EQ(EVP_PKEY_eq(decoded->key.get(), c.key.get()), 1);
    // The private half too: the decoded key re-encodes to the same bytes.
    EXPECT_EQ(Pkcs8DerOf(decoded->key.get()), der);
  }
}

TEST(PrivateKeyDecoding, ABodyThatIsNoKeyIsRefusedAsBefore) {
  // SEQUENCE { INTEGER 1 }: DER, but no RSA or EC private key.
  const std::string notAKey("\x30\x03\x02\x01\x01", 5);
  for (int nid : {NID_rsaEncryption, NID_rsassaPss, NID_X9_62_id_ecPublicKey}) {
    SCOPED_TRACE(OBJ_nid2sn(nid));
    const std::string der = Pkcs8Around(nid, notAKey);
    ASSERT_FALSE(der.empty());
    Expected<DecodedKey> decoded = Decode(der);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.failure().code, err::kKeyFormatUnknown);
    EXPECT_EQ(decoded.failure().message,
              "the private key's algorithm is not supported");
  }
}

}  // namespace
}  // namespace qor
