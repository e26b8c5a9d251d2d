#include "key_pair_check.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>

#include <memory>

#include "core.h"
#include "ossl_ptr.h"

namespace qor {
namespace {

// Copies of private values: wiped when they go.
struct ClearBignum {
  void operator()(BIGNUM* bn) const noexcept { BN_clear_free(bn); }
};
using SecretBignum = std::unique_ptr<BIGNUM, ClearBignum>;

SecretBignum Param(const EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) {
    return nullptr;
  }
  return SecretBignum(bn);
}

struct FreeBnCtx {
  void operator()(BN_CTX* ctx) const noexcept { BN_CTX_free(ctx); }
};

bool PairWiseCheck(EVP_PKEY* key) {
  UniquePtr<EVP_PKEY_CTX> ctx(
      EVP_PKEY_CTX_new_from_pkey(LibraryContext(), key, nullptr));
  return ctx && EVP_PKEY_pairwise_check(ctx.get()) == 1;
}

// value mod modulus == want, or (want null) value mod modulus == 1.
bool ModIs(const BIGNUM* value, const BIGNUM* modulus, const BIGNUM* want,
           BN_CTX* ctx) {
  BIGNUM* r = BN_CTX_get(ctx);
  if (r == nullptr || BN_mod(r, value, modulus, ctx) != 1) {
    return false;
  }
  return want != nullptr ? BN_cmp(r, want) == 0 : BN_is_one(r) == 1;
}

// The arithmetic check of a two-prime RSA key whose factors are known.
bool RsaValuesAgree(const BIGNUM* n, const BIGNUM* e, const BIGNUM* d,
                    const BIGNUM* p, const BIGNUM* q, const BIGNUM* dmp1,
                    const BIGNUM* dmq1, const BIGNUM* iqmp) {
  // Cleared when freed, like every value taken from it.
  std::unique_ptr<BN_CTX, FreeBnCtx> ctx(BN_CTX_secure_new_ex(LibraryContext()));
  if (!ctx) {
    return false;
  }
  BN_CTX_start(ctx.get());
  BIGNUM* product = BN_CTX_get(ctx.get());
  BIGNUM* p1 = BN_CTX_get(ctx.get());
  BIGNUM* q1 = BN_CTX_get(ctx.get());
  BIGNUM* de = BN_CTX_get(ctx.get());
  BIGNUM* qInverse = BN_CTX_get(ctx.get());
  bool ok = qInverse != nullptr && BN_cmp(p, BN_value_one()) > 0 &&
            BN_cmp(q, BN_value_one()) > 0 &&
            BN_mul(product, p, q, ctx.get()) == 1 && BN_cmp(product, n) == 0 &&
            BN_sub(p1, p, BN_value_one()) == 1 &&
            BN_sub(q1, q, BN_value_one()) == 1 &&
            BN_mul(de, d, e, ctx.get()) == 1 &&
            ModIs(de, p1, nullptr, ctx.get()) &&
            ModIs(de, q1, nullptr, ctx.get());
  // The CRT values, where the key has them (OpenSSL uses them when all
  // three are there).
  if (ok && dmp1 != nullptr && dmq1 != nullptr && iqmp != nullptr) {
    ok = ModIs(d, p1, dmp1, ctx.get()) && ModIs(d, q1, dmq1, ctx.get()) &&
         BN_mul(qInverse, iqmp, q, ctx.get()) == 1 &&
         ModIs(qInverse, p, nullptr, ctx.get());
  }
  BN_CTX_end(ctx.get());
  return ok;
}

}  // namespace

bool IsConsistentKeyPair(EVP_PKEY* key) {
  const int type = EVP_PKEY_get_base_id(key);
  if (type != EVP_PKEY_RSA && type != EVP_PKEY_RSA_PSS) {
    return PairWiseCheck(key);
  }
  const SecretBignum n = Param(key, OSSL_PKEY_PARAM_RSA_N);
  const SecretBignum e = Param(key, OSSL_PKEY_PARAM_RSA_E);
  const SecretBignum d = Param(key, OSSL_PKEY_PARAM_RSA_D);
  const SecretBignum p = Param(key, OSSL_PKEY_PARAM_RSA_FACTOR1);
  const SecretBignum q = Param(key, OSSL_PKEY_PARAM_RSA_FACTOR2);
  // Without both factors, or with more than two, OpenSSL's check decides.
  if (!n || !e || !d || !p || !q || Param(key, OSSL_PKEY_PARAM_RSA_FACTOR3)) {
    return PairWiseCheck(key);
  }
  const SecretBignum dmp1 = Param(key, OSSL_PKEY_PARAM_RSA_EXPONENT1);
  const SecretBignum dmq1 = Param(key, OSSL_PKEY_PARAM_RSA_EXPONENT2);
  const SecretBignum iqmp = Param(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
  return RsaValuesAgree(n.get(), e.get(), d.get(), p.get(), q.get(),
                        dmp1.get(), dmq1.get(), iqmp.get());
}

}  // namespace qor
