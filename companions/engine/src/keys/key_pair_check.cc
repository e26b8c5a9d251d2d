#include "keys/key_pair_check.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>

#include <memory>

#include "core/core.h"
#include "core/ossl_ptr.h"

namespace qor {
namespace {

// Copies of private values: wiped when they go.
struct ClearBignum {
  void operator()(BIGNUM* bn) const noexcept { BN_clear_free(bn); }
};
using SecretBignum = std::unique_ptr<BIGNUM, ClearBignum>;

struct FreeBnCtx {
  void operator()(BN_CTX* ctx) const noexcept { BN_CTX_free(ctx); }
};
struct FreeMont {
  void operator()(BN_MONT_CTX* mont) const noexcept { BN_MONT_CTX_free(mont); }
};
using MontContext = std::unique_ptr<BN_MONT_CTX, FreeMont>;

// BN_CTX_start/BN_CTX_end as a scope.
class FrameScope {
 public:
  explicit FrameScope(BN_CTX* ctx) : ctx_(ctx) { BN_CTX_start(ctx_); }
  ~FrameScope() { BN_CTX_end(ctx_); }
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;

 private:
  BN_CTX* ctx_;
};

SecretBignum Param(const EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) {
    return nullptr;
  }
  return SecretBignum(bn);
}

bool PairWiseCheck(EVP_PKEY* key) {
  UniquePtr<EVP_PKEY_CTX> ctx(
      EVP_PKEY_CTX_new_from_pkey(DefaultProvidersContext(), key, nullptr));
  return ctx && EVP_PKEY_pairwise_check(ctx.get()) == 1;
}

// value mod modulus == want, or (want null) value mod modulus == 1.
bool ModIs(const BIGNUM* value, const BIGNUM* modulus, const BIGNUM* want,
           BN_CTX* ctx) {
  FrameScope frame(ctx);
  BIGNUM* r = BN_CTX_get(ctx);
  if (r == nullptr || BN_mod(r, value, modulus, ctx) != 1) {
    return false;
  }
  return want != nullptr ? BN_cmp(r, want) == 0 : BN_is_one(r) == 1;
}

// 1 < value < bound.
bool StrictlyBetweenOneAnd(const BIGNUM* value, const BIGNUM* bound) {
  return BN_cmp(value, BN_value_one()) > 0 && BN_cmp(value, bound) < 0;
}

// The primes below 1000: most composites have such a factor, and finding
// it costs microseconds.
constexpr BN_ULONG kSmallPrimes[] = {
    3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,
    59,  61,  67,  71,  73,  79,  83,  89,  97,  101, 103, 107, 109, 113, 127,
    131, 137, 139, 149, 151, 157, 163, 167, 173, 179, 181, 191, 193, 197, 199,
    211, 223, 227, 229, 233, 239, 241, 251, 257, 263, 269, 271, 277, 281, 283,
    293, 307, 311, 313, 317, 331, 337, 347, 349, 353, 359, 367, 373, 379, 383,
    389, 397, 401, 409, 419, 421, 431, 433, 439, 443, 449, 457, 461, 463, 467,
    479, 487, 491, 499, 503, 509, 521, 523, 541, 547, 557, 563, 569, 571, 577,
    587, 593, 599, 601, 607, 613, 617, 619, 631, 641, 643, 647, 653, 659, 661,
    673, 677, 683, 691, 701, 709, 719, 727, 733, 739, 743, 751, 757, 761, 769,
    773, 787, 797, 809, 811, 821, 823, 827, 829, 839, 853, 857, 859, 863, 877,
    881, 883, 887, 907, 911, 919, 929, 937, 941, 947, 953, 967, 971, 977, 983,
    991, 997};

// What the Miller-Rabin rounds of one factor w share: w - 1 = 2^s * t and
// the Montgomery form of w.
struct Factor {
  const BIGNUM* w = nullptr;
  BIGNUM* w1 = nullptr;
  BIGNUM* t = nullptr;
  int s = 0;
  MontContext mont;
};

// False when w is even, tiny, or has a factor below 1000; then fills
// `out`, its values taken from the caller's frame of ctx.
bool PrepareFactor(const BIGNUM* w, BN_CTX* ctx, Factor* out) {
  if (BN_is_odd(w) != 1 || BN_num_bits(w) < 16) {
    return false;  // no factor of a real key is even or this small
  }
  for (BN_ULONG prime : kSmallPrimes) {
    const BN_ULONG rest = BN_mod_word(w, prime);
    if (rest == static_cast<BN_ULONG>(-1) || rest == 0) {
      return false;
    }
  }
  out->w = w;
  out->w1 = BN_CTX_get(ctx);
  out->t = BN_CTX_get(ctx);
  out->mont.reset(BN_MONT_CTX_new());
  if (out->t == nullptr || !out->mont ||
      BN_sub(out->w1, w, BN_value_one()) != 1 ||
      BN_MONT_CTX_set(out->mont.get(), w, ctx) != 1) {
    return false;
  }
  out->s = 0;
  while (BN_is_bit_set(out->w1, out->s) == 0) {
    ++out->s;
  }
  return BN_rshift(out->t, out->w1, out->s) == 1;
}

// A random base in [2, w - 2].
bool RandomBase(const Factor& f, BIGNUM* a, BN_CTX* ctx) {
  FrameScope frame(ctx);
  BIGNUM* range = BN_CTX_get(ctx);
  return range != nullptr && BN_sub(range, f.w1, BN_value_one()) == 1 &&
         BN_sub_word(range, 2) == 1 &&
         BN_priv_rand_range_ex(a, range, 0, ctx) == 1 && BN_add_word(a, 2);
}

// The rest of a Miller-Rabin round once x = a^t mod w: false when it proves
// w composite.
bool FinishRound(const Factor& f, BIGNUM* x, BN_CTX* ctx) {
  if (BN_is_one(x) || BN_cmp(x, f.w1) == 0) {
    return true;
  }
  for (int i = 1; i < f.s; ++i) {
    if (BN_mod_sqr(x, x, f.w, ctx) != 1 || BN_is_one(x)) {
      return false;
    }
    if (BN_cmp(x, f.w1) == 0) {
      return true;
    }
  }
  return false;
}

// Miller-Rabin rounds with random bases for both factors, their
// exponentiations done side by side as a CRT signature does them. The
// private operation checked at load already refuses any composite whose
// arithmetic differs from a prime's; what is left is the rare composite (a
// Carmichael number) that agrees for every base but its witnesses, and
// each round finds those at least three times in four.
constexpr int kMillerRabinRounds = 2;

bool BothProbablyPrime(const Factor& p, const Factor& q, BN_CTX* ctx) {
  FrameScope frame(ctx);
  BIGNUM* ap = BN_CTX_get(ctx);
  BIGNUM* aq = BN_CTX_get(ctx);
  BIGNUM* xp = BN_CTX_get(ctx);
  BIGNUM* xq = BN_CTX_get(ctx);
  if (xq == nullptr) {
    return false;
  }
  for (int round = 0; round < kMillerRabinRounds; ++round) {
    if (!RandomBase(p, ap, ctx) || !RandomBase(q, aq, ctx) ||
        BN_mod_exp_mont_consttime_x2(xp, ap, p.t, p.w, p.mont.get(), xq, aq,
                                     q.t, q.w, q.mont.get(), ctx) != 1 ||
        !FinishRound(p, xp, ctx) || !FinishRound(q, xq, ctx)) {
      return false;
    }
  }
  return true;
}

struct RsaValues {
  const BIGNUM* n;
  const BIGNUM* e;
  const BIGNUM* d;
  const BIGNUM* p;
  const BIGNUM* q;
  // Null when the key has no CRT values.
  const BIGNUM* dmp1;
  const BIGNUM* dmq1;
  const BIGNUM* iqmp;
};

// The shape every sound key has, before any exponentiation: e odd and at
// least 3, two different factors whose product is n, d below n with
// d·e ≡ 1 modulo p−1 and q−1, and each CRT value reduced and equal to what
// d and the factors give.
bool RsaValuesAgree(const RsaValues& k, BN_CTX* ctx) {
  FrameScope frame(ctx);
  BIGNUM* product = BN_CTX_get(ctx);
  BIGNUM* p1 = BN_CTX_get(ctx);
  BIGNUM* q1 = BN_CTX_get(ctx);
  BIGNUM* de = BN_CTX_get(ctx);
  BIGNUM* inverse = BN_CTX_get(ctx);
  if (inverse == nullptr) {
    return false;
  }
  if (BN_is_odd(k.e) != 1 || BN_is_one(k.e) || BN_cmp(k.p, k.q) == 0 ||
      BN_cmp(k.p, BN_value_one()) <= 0 || BN_cmp(k.q, BN_value_one()) <= 0 ||
      !StrictlyBetweenOneAnd(k.d, k.n) || !StrictlyBetweenOneAnd(k.e, k.n)) {
    return false;
  }
  if (BN_mul(product, k.p, k.q, ctx) != 1 || BN_cmp(product, k.n) != 0 ||
      BN_sub(p1, k.p, BN_value_one()) != 1 ||
      BN_sub(q1, k.q, BN_value_one()) != 1 ||
      BN_mul(de, k.d, k.e, ctx) != 1 || !ModIs(de, p1, nullptr, ctx) ||
      !ModIs(de, q1, nullptr, ctx)) {
    return false;
  }
  if (k.dmp1 == nullptr) {
    return true;
  }
  // Equal to the reduced value, not merely congruent: OpenSSL uses these as
  // they stand, and an unreduced one breaks (or silently slows) every
  // signature.
  return StrictlyBetweenOneAnd(k.dmp1, p1) &&
         StrictlyBetweenOneAnd(k.dmq1, q1) && BN_cmp(k.iqmp, k.p) < 0 &&
         ModIs(k.d, p1, k.dmp1, ctx) && ModIs(k.d, q1, k.dmq1, ctx) &&
         BN_mod_inverse(inverse, k.q, k.p, ctx) != nullptr &&
         BN_cmp(inverse, k.iqmp) == 0;
}

// One private operation the way signing does it (the CRT values where the
// key has them), undone with the public exponent: s = m^d, s^e = m mod n for
// a random m.
bool PrivateOperationInverts(const RsaValues& k, const Factor& p,
                             const Factor& q, BN_CTX* ctx) {
  FrameScope frame(ctx);
  BIGNUM* m = BN_CTX_get(ctx);
  BIGNUM* s = BN_CTX_get(ctx);
  BIGNUM* mp = BN_CTX_get(ctx);
  BIGNUM* mq = BN_CTX_get(ctx);
  BIGNUM* sp = BN_CTX_get(ctx);
  BIGNUM* sq = BN_CTX_get(ctx);
  if (sq == nullptr || BN_priv_rand_range_ex(m, k.n, 0, ctx) != 1) {
    return false;
  }
  if (k.dmp1 == nullptr) {
    if (BN_mod_exp_mont_consttime(s, m, k.d, k.n, ctx, nullptr) != 1) {
      return false;
    }
  } else {
    // s = sq + q * (iqmp * (sp - sq) mod p), sp = m^dmp1 mod p,
    // sq = m^dmq1 mod q.
    if (BN_mod(mp, m, k.p, ctx) != 1 || BN_mod(mq, m, k.q, ctx) != 1 ||
        BN_mod_exp_mont_consttime_x2(sp, mp, k.dmp1, k.p, p.mont.get(), sq,
                                     mq, k.dmq1, k.q, q.mont.get(),
                                     ctx) != 1 ||
        BN_mod_sub(s, sp, sq, k.p, ctx) != 1 ||
        BN_mod_mul(s, s, k.iqmp, k.p, ctx) != 1 ||
        BN_mul(s, s, k.q, ctx) != 1 || BN_add(s, s, sq) != 1) {
      return false;
    }
  }
  return BN_mod_exp_mont(mp, s, k.e, k.n, ctx, nullptr) == 1 &&
         BN_cmp(mp, m) == 0;
}

// The whole check of a two-prime key.
bool TwoPrimeKeyIsSound(const RsaValues& k, BN_CTX* ctx) {
  if (!RsaValuesAgree(k, ctx)) {
    return false;
  }
  FrameScope frame(ctx);
  Factor p;
  Factor q;
  return PrepareFactor(k.p, ctx, &p) && PrepareFactor(k.q, ctx, &q) &&
         PrivateOperationInverts(k, p, q, ctx) && BothProbablyPrime(p, q, ctx);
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
  // OpenSSL signs with the CRT values only when all three are there.
  const bool crt = dmp1 && dmq1 && iqmp;
  const RsaValues values{n.get(),
                         e.get(),
                         d.get(),
                         p.get(),
                         q.get(),
                         crt ? dmp1.get() : nullptr,
                         crt ? dmq1.get() : nullptr,
                         crt ? iqmp.get() : nullptr};
  // Cleared when freed, like every value taken from it.
  std::unique_ptr<BN_CTX, FreeBnCtx> ctx(
      BN_CTX_secure_new_ex(DefaultProvidersContext()));
  return ctx && TwoPrimeKeyIsSound(values, ctx.get());
}

}  // namespace qor
