// The consistency check of private keys at load: a key whose private half
// was damaged anywhere is refused, a sound one of every kind passes.
#include "keys/key_pair_check.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/ossl_ptr.h"

namespace qor {
namespace {

struct FreeParams {
  void operator()(OSSL_PARAM* p) const noexcept { OSSL_PARAM_free(p); }
};
struct FreeBuilder {
  void operator()(OSSL_PARAM_BLD* b) const noexcept { OSSL_PARAM_BLD_free(b); }
};

constexpr const char* kRsaValues[] = {
    OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
    OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
    OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
    OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1,
};

const EVP_PKEY* SharedRsaKey() {
  static const UniquePtr<EVP_PKEY> key(EVP_RSA_gen(2048));
  return key.get();
}

// The RSA key rebuilt from its values, with `changed` plus one (or left
// out, when `dropped`), and with the names in `skipped` left out.
UniquePtr<EVP_PKEY> RsaKeyWith(const std::string& changed, bool dropped,
                               const std::vector<std::string>& skipped = {}) {
  std::unique_ptr<OSSL_PARAM_BLD, FreeBuilder> builder(OSSL_PARAM_BLD_new());
  std::vector<UniquePtr<BIGNUM>> values;
  for (const char* name : kRsaValues) {
    if ((name == changed && dropped) ||
        std::find(skipped.begin(), skipped.end(), name) != skipped.end()) {
      continue;
    }
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(SharedRsaKey(), name, &bn) != 1) {
      return nullptr;
    }
    values.emplace_back(bn);
    if (name == changed && BN_add_word(bn, 1) != 1) {
      return nullptr;
    }
    if (OSSL_PARAM_BLD_push_BN(builder.get(), name, bn) != 1) {
      return nullptr;
    }
  }
  std::unique_ptr<OSSL_PARAM, FreeParams> params(
      OSSL_PARAM_BLD_to_param(builder.get()));
  UniquePtr<EVP_PKEY_CTX> ctx(
      EVP_PKEY_CTX_new_from_name(LibraryContext(), "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params.get()) != 1) {
    return nullptr;
  }
  return UniquePtr<EVP_PKEY>(key);
}

TEST(KeyPairCheck, ASoundKeyPassesAsLoadedAndAsRebuilt) {
  ASSERT_NE(SharedRsaKey(), nullptr);
  EXPECT_TRUE(IsConsistentKeyPair(const_cast<EVP_PKEY*>(SharedRsaKey())));
  UniquePtr<EVP_PKEY> rebuilt = RsaKeyWith("", false);
  ASSERT_TRUE(rebuilt);
  EXPECT_TRUE(IsConsistentKeyPair(rebuilt.get()));
}

TEST(KeyPairCheck, EveryDamagedPrivateValueIsFound) {
  // The public values are compared with the certificate elsewhere; here a
  // changed n or e must fail too, since they enter the same equations.
  for (const char* name : kRsaValues) {
    SCOPED_TRACE(name);
    UniquePtr<EVP_PKEY> damaged = RsaKeyWith(name, false);
    ASSERT_TRUE(damaged);
    EXPECT_FALSE(IsConsistentKeyPair(damaged.get()));
  }
}

TEST(KeyPairCheck, AKeyWithoutItsCrtValuesIsJudgedByTheRest) {
  const std::vector<std::string> noCrt = {OSSL_PKEY_PARAM_RSA_EXPONENT1,
                                          OSSL_PKEY_PARAM_RSA_EXPONENT2,
                                          OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
  UniquePtr<EVP_PKEY> sound = RsaKeyWith("", false, noCrt);
  ASSERT_TRUE(sound);
  EXPECT_TRUE(IsConsistentKeyPair(sound.get()));
  UniquePtr<EVP_PKEY> damaged =
      RsaKeyWith(OSSL_PKEY_PARAM_RSA_D, false, noCrt);
  ASSERT_TRUE(damaged);
  EXPECT_FALSE(IsConsistentKeyPair(damaged.get()));
}

// Without its primes a key can only be judged by OpenSSL's own check, which
// refuses what it cannot check, as before.
TEST(KeyPairCheck, AKeyWithoutItsPrimesGoesToOpensslsCheck) {
  UniquePtr<EVP_PKEY> noPrimes =
      RsaKeyWith("", false,
                 {OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2,
                  OSSL_PKEY_PARAM_RSA_EXPONENT1, OSSL_PKEY_PARAM_RSA_EXPONENT2,
                  OSSL_PKEY_PARAM_RSA_COEFFICIENT1});
  ASSERT_TRUE(noPrimes);
  UniquePtr<EVP_PKEY_CTX> ctx(
      EVP_PKEY_CTX_new_from_pkey(LibraryContext(), noPrimes.get(), nullptr));
  ASSERT_TRUE(ctx);
  EXPECT_EQ(IsConsistentKeyPair(noPrimes.get()),
            EVP_PKEY_pairwise_check(ctx.get()) == 1);
}

TEST(KeyPairCheck, OtherKeysGetTheFullPairCheck) {
  UniquePtr<EVP_PKEY> ec(EVP_EC_gen("P-256"));
  ASSERT_TRUE(ec);
  EXPECT_TRUE(IsConsistentKeyPair(ec.get()));
}

}  // namespace
}  // namespace qor
