// RSA keys crafted the way a faulty key generator or an attacker makes them:
// each is judged at load as `openssl pkey -check` judges it, a key whose
// signatures would leak a prime is refused through the Engine's own load
// entry, and a signature that comes out wrong is never returned.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/core.h"
#include "core/errors.h"
#include "core/ossl_ptr.h"
#include "engine_test_support.h"
#include "entries/entries.h"
#include "keys/key_pair_check.h"
#include "signatures/pkcs7.h"
#include "signatures/signature.h"

namespace qor {
namespace {

using test::ErrorCode;
using test::RunCommand;
using test::ShellQuote;
using test::TempDir;

// Deleters for std::unique_ptr: each names the one OpenSSL call that matches the allocator of its
// type. unique_ptr does not call a deleter for a null pointer, so no null check is needed in them.
struct FreeParams {
  void operator()(OSSL_PARAM* p) const noexcept { OSSL_PARAM_free(p); }
};
struct FreeBuilder {
  void operator()(OSSL_PARAM_BLD* b) const noexcept { OSSL_PARAM_BLD_free(b); }
};
struct FreeBnCtx {
  void operator()(BN_CTX* c) const noexcept { BN_CTX_free(c); }
};

using Bn = UniquePtr<BIGNUM>;
// The values of an RSA key by their OpenSSL parameter names.
using RsaValues = std::map<std::string, Bn>;

// Bn has a single owner, so a number that goes into a second slot or into another map has to be
// duplicated first.
Bn Copy(const BIGNUM* bn) { return Bn(BN_dup(bn)); }
Bn Word(BN_ULONG w) {
  Bn bn(BN_new());
  BN_set_word(bn.get(), w);
  return bn;
}

// One scratch context shared by the arithmetic helpers, made on the first call. The caller only
// borrows it and must not free it, and since a BN_CTX is not thread-safe these helpers belong on
// one thread.
BN_CTX* Ctx() {
  static const std::unique_ptr<BN_CTX, FreeBnCtx> ctx(BN_CTX_new());
  return ctx.get();
}

// An ordinary prime, not a safe one, of exactly `bits` bits. With no add or rem condition OpenSSL
// sets its top two bits, so the product of two such primes has exactly the sum of their lengths.
Bn Prime(int bits) {
  Bn p(BN_new());
  EXPECT_EQ(BN_generate_prime_ex2(p.get(), bits, 0, nullptr, nullptr, nullptr,
                                  Ctx()),
            1);
  return p;
}

Bn Add(const BIGNUM* a, const BIGNUM* b) {
  Bn r(BN_new());
  BN_add(r.get(), a, b);
  return r;
}
Bn Mul(const BIGNUM* a, const BIGNUM* b) {
  Bn r(BN_new());
  BN_mul(r.get(), a, b, Ctx());
  return r;
}
Bn Minus1(const BIGNUM* a) {
  Bn r(BN_dup(a));
  BN_sub_word(r.get(), 1);
  return r;
}
Bn Mod(const BIGNUM* a, const BIGNUM* m) {
  Bn r(BN_new());
  BN_mod(r.get(), a, m, Ctx());
  return r;
}
// Null when there is no inverse.
Bn Inverse(const BIGNUM* a, const BIGNUM* m) {
  Bn r(BN_new());
  // BN_mod_inverse writes into r and returns it, so the returned pointer is only tested and not
  // owned a second time. There is no inverse when a and m share a factor: 3 has none modulo 6.
  if (BN_mod_inverse(r.get(), a, m, Ctx()) == nullptr) {
    return nullptr;
  }
  return r;
}
// a * b / gcd(a, b), a division without remainder: for 4 and 6 it is 24 / 2 = 12.
Bn Lcm(const BIGNUM* a, const BIGNUM* b) {
  Bn g(BN_new());
  BN_gcd(g.get(), a, b, Ctx());
  Bn product = Mul(a, b);
  Bn r(BN_new());
  BN_div(r.get(), nullptr, product.get(), g.get(), Ctx());
  return r;
}

// The values of a two-prime key computed from p, q and e as a key generator
// does, whether or not p and q are prime.
RsaValues TwoPrimeValues(const BIGNUM* p, const BIGNUM* q, const BIGNUM* e) {
  RsaValues v;
  Bn p1 = Minus1(p);
  Bn q1 = Minus1(q);
  // d is the inverse of e modulo lcm(p - 1, q - 1). With p = 5, q = 11 and e = 3 the lcm of 4 and
  // 10 is 20 and d = 7; the lines below then give n = 55, the CRT exponents 7 mod 4 = 3 and 7 mod
  // 10 = 7, and the coefficient 11^-1 mod 5 = 1.
  Bn d = Inverse(e, Lcm(p1.get(), q1.get()).get());
  EXPECT_TRUE(d) << "e has no inverse for these factors";
  // The failed expectation above does not end the function, so d gets a value to keep the
  // reductions below from working on null.
  if (!d) {
    d = Word(1);
  }
  v[OSSL_PKEY_PARAM_RSA_N] = Mul(p, q);
  v[OSSL_PKEY_PARAM_RSA_E] = Copy(e);
  v[OSSL_PKEY_PARAM_RSA_FACTOR1] = Copy(p);
  v[OSSL_PKEY_PARAM_RSA_FACTOR2] = Copy(q);
  v[OSSL_PKEY_PARAM_RSA_EXPONENT1] = Mod(d.get(), p1.get());
  v[OSSL_PKEY_PARAM_RSA_EXPONENT2] = Mod(d.get(), q1.get());
  Bn iqmp = Inverse(q, p);
  // q has no inverse modulo p when the two share a factor; 1 then fills the slot, so the map holds
  // no null pointer.
  v[OSSL_PKEY_PARAM_RSA_COEFFICIENT1] = iqmp ? std::move(iqmp) : Word(1);
  // Moved last, because both CRT exponents above are reduced from d.
  v[OSSL_PKEY_PARAM_RSA_D] = std::move(d);
  return v;
}

// The names KeyFrom writes and ValuesOf reads: n, e, d, then up to three factors, three exponents
// and two coefficients. A value whose name is not listed here is silently dropped in both
// directions.
const char* const kOrder[] = {
    OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
    OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
    OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_FACTOR3,
    OSSL_PKEY_PARAM_RSA_EXPONENT1, OSSL_PKEY_PARAM_RSA_EXPONENT2,
    OSSL_PKEY_PARAM_RSA_EXPONENT3, OSSL_PKEY_PARAM_RSA_COEFFICIENT1,
    OSSL_PKEY_PARAM_RSA_COEFFICIENT2,
};

// Builds a key pair from the values just as they are, without computing or correcting any. Null
// when a step fails, which the tests assert against, since they need the import to take
// inconsistent values too.
UniquePtr<EVP_PKEY> KeyFrom(const RsaValues& values) {
  std::unique_ptr<OSSL_PARAM_BLD, FreeBuilder> builder(OSSL_PARAM_BLD_new());
  for (const char* name : kOrder) {
    auto it = values.find(name);
    // A value the map lacks is skipped, so a two-prime key is built without the third factor, its
    // exponent and the second coefficient. The builder keeps only a pointer to each number until
    // OSSL_PARAM_BLD_to_param runs, so `values` has to live until then.
    if (it != values.end() &&
        OSSL_PARAM_BLD_push_BN(builder.get(), name, it->second.get()) != 1) {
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

// The reverse of KeyFrom: a parameter the key does not have is left out of the map instead of
// being stored as null.
RsaValues ValuesOf(const EVP_PKEY* key) {
  RsaValues v;
  for (const char* name : kOrder) {
    // Null on every turn makes OpenSSL allocate a new number, which the map then owns; a pointer
    // kept from the turn before would have its number overwritten.
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) == 1) {
      v[name] = Bn(bn);
    }
  }
  return v;
}

// A deep copy. Bn can only be moved, so the map has no copy of its own, and a case that changes a
// value must not touch the shared key it started from.
RsaValues Clone(const RsaValues& v) {
  RsaValues out;
  for (const auto& [name, bn] : v) {
    out[name] = Copy(bn.get());
  }
  return out;
}

// A fresh 2048-bit key with the given number of primes, or null when a step fails. The size and
// the prime count can only be set between keygen_init and generate.
UniquePtr<EVP_PKEY> Generated(int primes) {
  UniquePtr<EVP_PKEY_CTX> ctx(
      EVP_PKEY_CTX_new_from_name(LibraryContext(), "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 2048) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_primes(ctx.get(), primes) != 1 ||
      EVP_PKEY_generate(ctx.get(), &key) != 1) {
    return nullptr;
  }
  return UniquePtr<EVP_PKEY>(key);
}

// Generated on the first call and then shared by the tests, because making an RSA key is slow.
// Whoever wants to change a value works on a Clone.
const RsaValues& SoundTwoPrime() {
  static const RsaValues v = ValuesOf(Generated(2).get());
  return v;
}
const RsaValues& SoundThreePrime() {
  static const RsaValues v = ValuesOf(Generated(3).get());
  return v;
}

// p the product of two 512-bit primes, q a 1024-bit prime, and d and the
// CRT values computed from them as if p were prime.
RsaValues CompositeP() {
  // p = r * s is 1024 bits long like a real prime factor would be. d is right modulo q - 1, but
  // modulo p it rests on p - 1, which is not a multiple of the order of the numbers modulo r * s.
  // Signatures therefore come out right modulo q and, for nearly every input, wrong modulo p.
  Bn r = Prime(512);
  Bn s = Prime(512);
  Bn q = Prime(1024);
  Bn e = Word(65537);
  return TwoPrimeValues(Mul(r.get(), s.get()).get(), q.get(), e.get());
}

// One composite key for the whole run, so the test that shows the leak and the tests that show the
// refusal speak of the same key.
const RsaValues& SharedCompositeP() {
  static const RsaValues v = CompositeP();
  return v;
}

// The verdict of the openssl command line on the key, written as PEM.
bool OpensslAccepts(EVP_PKEY* key) {
  TempDir dir;
  const std::string path = dir / "key.pem";
  {
    // The inner scope closes the file before the command reads it; otherwise the end of the PEM
    // could still sit in the BIO's buffer. No cipher is given, so the key is written in the clear
    // and the command has no passphrase to ask for.
    UniquePtr<BIO> out(BIO_new_file(path.c_str(), "wb"));
    EXPECT_TRUE(out);
    EXPECT_EQ(PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0,
                                       nullptr, nullptr),
              1);
  }
  std::string err;
  const int status = RunCommand(test::OpensslProgram() +
                                    " pkey -check -noout -in " +
                                    ShellQuote(path),
                                nullptr, &err);
  // Only the exit status counts as the verdict; the text collected in err is not read.
  return status == 0;
}

// One key to judge. `sound` is the verdict expected from openssl, and `make` builds the values
// only when the case is run, so listing the cases generates no key.
struct CraftCase {
  const char* name;
  bool sound;
  std::function<RsaValues()> make;
};

// Adds `amount` to one value of a sound key.
std::function<RsaValues()> Changed(const RsaValues& (*base)(),
                                   const char* name, BN_ULONG amount) {
  // base is called inside the lambda, not while the list is built, and its result is cloned before
  // the change.
  return [=] {
    RsaValues v = Clone(base());
    // The name has to be one the base key has: operator[] would insert a null number for any
    // other.
    BN_add_word(v[name].get(), amount);
    return v;
  };
}

std::vector<CraftCase> Cases() {
  // Adding 2 keeps the odd numbers n, e, p and q odd, so those cases fail on how the values fit
  // together and not on parity. Adding 1 to the usual e = 65537 gives 65538, which is the even
  // case.
  std::vector<CraftCase> cases = {
      {"sound two-prime", true, [] { return Clone(SoundTwoPrime()); }},
      {"sound three-prime", true, [] { return Clone(SoundThreePrime()); }},
      {"n wrong", false, Changed(SoundTwoPrime, OSSL_PKEY_PARAM_RSA_N, 2)},
      {"e wrong", false, Changed(SoundTwoPrime, OSSL_PKEY_PARAM_RSA_E, 2)},
      {"e even", false, Changed(SoundTwoPrime, OSSL_PKEY_PARAM_RSA_E, 1)},
      {"d wrong", false, Changed(SoundTwoPrime, OSSL_PKEY_PARAM_RSA_D, 1)},
      {"p wrong", false,
       Changed(SoundTwoPrime, OSSL_PKEY_PARAM_RSA_FACTOR1, 2)},
      {"q wrong", false,
       Changed(SoundTwoPrime, OSSL_PKEY_PARAM_RSA_FACTOR2, 2)},
      {"dmp1 wrong", false,
       Changed(SoundTwoPrime, OSSL_PKEY_PARAM_RSA_EXPONENT1, 1)},
      {"dmq1 wrong", false,
       Changed(SoundTwoPrime, OSSL_PKEY_PARAM_RSA_EXPONENT2, 1)},
      {"iqmp wrong", false,
       Changed(SoundTwoPrime, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, 1)},
      {"iqmp + p", false,
       [] {
         // Still an inverse of q modulo p, only not the reduced one: with p = 5 and q = 11 both 1
         // and 6 satisfy 11 * x = 1 mod 5. Signing arithmetic alone would not show the difference.
         RsaValues v = Clone(SoundTwoPrime());
         v[OSSL_PKEY_PARAM_RSA_COEFFICIENT1] =
             Add(v[OSSL_PKEY_PARAM_RSA_COEFFICIENT1].get(),
                 v[OSSL_PKEY_PARAM_RSA_FACTOR1].get());
         return v;
       }},
      {"iqmp + p * 2^4096", false,
       [] {
         RsaValues v = Clone(SoundTwoPrime());
         // The same residue modulo p again, but far longer than n: a 1024-bit p shifted by 4096
         // gives a number of 5120 bits.
         Bn shifted(BN_new());
         BN_lshift(shifted.get(), v[OSSL_PKEY_PARAM_RSA_FACTOR1].get(), 4096);
         v[OSSL_PKEY_PARAM_RSA_COEFFICIENT1] = Add(
             v[OSSL_PKEY_PARAM_RSA_COEFFICIENT1].get(), shifted.get());
         return v;
       }},
      {"dmp1 + (p - 1)", false,
       [] {
         // By Fermat's theorem this exponent gives the same powers modulo p: with p = 5, 2^3 and
         // 2^(3 + 4) are both 3. It is refused because it is not d reduced modulo p - 1.
         RsaValues v = Clone(SoundTwoPrime());
         Bn p1 = Minus1(v[OSSL_PKEY_PARAM_RSA_FACTOR1].get());
         v[OSSL_PKEY_PARAM_RSA_EXPONENT1] =
             Add(v[OSSL_PKEY_PARAM_RSA_EXPONENT1].get(), p1.get());
         return v;
       }},
      {"p composite", false, [] { return Clone(SharedCompositeP()); }},
      {"e = 1, d = 1", false,
       [] {
         // Every relation between the values holds here: e * d is 1, and 1 reduced modulo p - 1 or
         // q - 1 is 1. Only the value of e gives the key away, and a raw signature would equal its
         // input.
         RsaValues v = Clone(SoundTwoPrime());
         v[OSSL_PKEY_PARAM_RSA_E] = Word(1);
         v[OSSL_PKEY_PARAM_RSA_D] = Word(1);
         v[OSSL_PKEY_PARAM_RSA_EXPONENT1] = Word(1);
         v[OSSL_PKEY_PARAM_RSA_EXPONENT2] = Word(1);
         return v;
       }},
      {"p = q", false,
       [] {
         Bn p = Prime(1024);
         Bn e = Word(65537);
         RsaValues v;
         // With equal factors lcm(p - 1, q - 1) is p - 1 itself, so d is already reduced and
         // serves as both CRT exponents. p has no inverse modulo itself, hence the 1 as
         // coefficient.
         Bn p1 = Minus1(p.get());
         Bn d = Inverse(e.get(), p1.get());
         v[OSSL_PKEY_PARAM_RSA_N] = Mul(p.get(), p.get());
         v[OSSL_PKEY_PARAM_RSA_E] = std::move(e);
         v[OSSL_PKEY_PARAM_RSA_FACTOR1] = Copy(p.get());
         v[OSSL_PKEY_PARAM_RSA_FACTOR2] = Copy(p.get());
         v[OSSL_PKEY_PARAM_RSA_EXPONENT1] = Copy(d.get());
         v[OSSL_PKEY_PARAM_RSA_EXPONENT2] = Copy(d.get());
         v[OSSL_PKEY_PARAM_RSA_COEFFICIENT1] = Word(1);
         v[OSSL_PKEY_PARAM_RSA_D] = std::move(d);
         return v;
       }},
      {"three-prime, r3 wrong", false,
       Changed(SoundThreePrime, OSSL_PKEY_PARAM_RSA_FACTOR3, 2)},
      {"three-prime, d wrong", false,
       Changed(SoundThreePrime, OSSL_PKEY_PARAM_RSA_D, 1)},
      {"three-prime, second coefficient wrong", false,
       Changed(SoundThreePrime, OSSL_PKEY_PARAM_RSA_COEFFICIENT2, 1)},
  };
  return cases;
}

// Two comparisons per case: openssl against the expected verdict, then the Engine's check against
// openssl. A failure thus tells whether openssl's judgement moved or the Engine's did.
TEST(CraftedRsaKeys, EachIsJudgedAsOpensslsOwnCheckJudgesIt) {
  for (const CraftCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    UniquePtr<EVP_PKEY> key = KeyFrom(c.make());
    ASSERT_TRUE(key);
    const bool openssl = OpensslAccepts(key.get());
    EXPECT_EQ(openssl, c.sound) << "openssl pkey -check";
    EXPECT_EQ(IsConsistentKeyPair(key.get()), openssl);
  }
}

// The danger the load check exists for: the composite key signs, and one
// signature with its input and the public key gives a factor of n.
TEST(CraftedRsaKeys, ACompositePrimeKeysSignatureLeaksAFactor) {
  const RsaValues& v = SharedCompositeP();
  UniquePtr<EVP_PKEY> key = KeyFrom(v);
  ASSERT_TRUE(key);
  const BIGNUM* n = v.at(OSSL_PKEY_PARAM_RSA_N).get();
  const BIGNUM* e = v.at(OSSL_PKEY_PARAM_RSA_E).get();
  // The raw private operation on m = 2^100 + 12345.
  Bn m(BN_new());
  // A new BIGNUM is zero, so setting bit 100 makes it 2^100. The raw operation needs an input
  // below n, which m is by a wide margin.
  BN_set_bit(m.get(), 100);
  BN_add_word(m.get(), 12345);
  const int size = BN_num_bytes(n);
  std::vector<unsigned char> in(static_cast<std::size_t>(size));
  // Without padding the input must be as long as the modulus. m takes 13 bytes, so the other 243
  // of the 256 are leading zeros.
  ASSERT_EQ(BN_bn2binpad(m.get(), in.data(), size), size);
  UniquePtr<EVP_PKEY_CTX> ctx(
      EVP_PKEY_CTX_new_from_pkey(LibraryContext(), key.get(), nullptr));
  ASSERT_TRUE(ctx);
  ASSERT_EQ(EVP_PKEY_sign_init(ctx.get()), 1);
  ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING), 1);
  std::vector<unsigned char> out(in.size());
  std::size_t outLength = out.size();
  // Straight to OpenSSL, not through SignatureOperation, whose self-check would hold this
  // signature back.
  ASSERT_EQ(EVP_PKEY_sign(ctx.get(), out.data(), &outLength, in.data(),
                          in.size()),
            1);
  Bn s(BN_bin2bn(out.data(), static_cast<int>(outLength), nullptr));
  Bn back(BN_new());
  // Undoes the signature with the public exponent; for a sound key this would be m again.
  ASSERT_EQ(BN_mod_exp(back.get(), s.get(), e, n, Ctx()), 1);
  Bn difference(BN_new());
  ASSERT_EQ(BN_mod_sub(difference.get(), back.get(), m.get(), n, Ctx()), 1);
  Bn factor(BN_new());
  // The difference is a multiple of q but not of p, so the gcd contains q without being n. In
  // small: p = 21, q = 23, e = 3 give n = 483 and d = 147; for m = 2 the signature raised to e is
  // 71, the difference is 69, and gcd(69, 483) = 69 is a proper divisor of n.
  ASSERT_EQ(BN_gcd(factor.get(), difference.get(), n, Ctx()), 1);
  // A gcd of 1 or of n would tell nothing about the factors, so both are ruled out before the
  // division is tested.
  EXPECT_FALSE(BN_is_one(factor.get()));
  EXPECT_NE(BN_cmp(factor.get(), n), 0);
  EXPECT_TRUE(BN_is_zero(Mod(n, factor.get()).get()));

  // The same key is refused where it is loaded.
  EXPECT_FALSE(IsConsistentKeyPair(key.get()));
}

// A certificate for the key's public half, issued by a throw-away key: the
// load compares the pair, not the issuer.
std::string CertificateFor(EVP_PKEY* key) {
  UniquePtr<EVP_PKEY> issuer(EVP_EC_gen("P-256"));
  UniquePtr<X509> cert(X509_new());
  // The field counts from zero: 2 means X.509 version 3.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 7);
  // Valid from an hour ago for a year, so a small clock difference does not matter.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 365);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("crafted"),
                             -1, -1, 0);
  // Issuer and subject carry the same name although another key signs, so the certificate only
  // looks self-signed.
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key);
  EXPECT_GT(X509_sign(cert.get(), issuer.get(), EVP_sha256()), 0);
  unsigned char* der = nullptr;
  // Given a null pointer, i2d allocates the buffer; it is copied into the string and then released
  // with OPENSSL_free.
  const int length = i2d_X509(cert.get(), &der);
  std::string bytes(reinterpret_cast<char*>(der),
                    static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return test::Base64(bytes);
}

// The private key as unencrypted PKCS#8 in Base64, which is why the password passed with it below
// has no effect.
std::string PlainPkcs8(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  UniquePtr<PKCS8_PRIV_KEY_INFO> info(EVP_PKEY2PKCS8(key));
  const int length = i2d_PKCS8_PRIV_KEY_INFO(info.get(), &der);
  std::string bytes(reinterpret_cast<char*>(der),
                    static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return test::Base64(bytes);
}

TEST(CraftedRsaKeys, TheEnginesLoadRefusesTheCompositeKeyAndTakesASoundOne) {
  for (bool composite : {true, false}) {
    SCOPED_TRACE(composite ? "composite p" : "sound");
    UniquePtr<EVP_PKEY> key =
        KeyFrom(composite ? SharedCompositeP() : SoundTwoPrime());
    ASSERT_TRUE(key);
    const std::string cert = CertificateFor(key.get());
    const std::string pkcs8 = PlainPkcs8(key.get());
    // The third and fourth arguments are for a second certificate and key, and stay empty here.
    const char* id =
        ordinal_207(cert.c_str(), pkcs8.c_str(), "", "", "unused");
    if (composite) {
      EXPECT_EQ(id, nullptr);
      // The code matters as much as the null: a certificate or key that failed to parse would also
      // be refused, but for another reason.
      EXPECT_EQ(ErrorCode(ordinal_67()), err::kKeyMismatch) << ordinal_67();
    } else {
      // The sound key goes through the same two helpers, which shows that their output can be
      // loaded and that the composite key is refused for its values.
      ASSERT_NE(id, nullptr) << ordinal_67();
      ordinal_4(id);
    }
  }
}

// Past the load check (a key checked before the arithmetic went wrong, or
// a check that missed), the signature itself is checked: the composite key
// makes wrong signatures through every signing path, and none comes out.
TEST(CraftedRsaKeys, AWrongSignatureNeverLeavesTheEngine) {
  // Built with KeyFrom, the composite key reaches the signing code without passing the load check.
  UniquePtr<EVP_PKEY> bad = KeyFrom(SharedCompositeP());
  UniquePtr<EVP_PKEY> good = KeyFrom(SoundTwoPrime());
  ASSERT_TRUE(bad && good);
  const std::string text = "pay 100 to account 42";
  for (const char* algorithm : {"SHA256", "SHA1withRSA", "SHA512-PSS"}) {
    SCOPED_TRACE(algorithm);
    Expected<SignatureScheme> scheme = ParseSignatureAlgorithm(algorithm);
    ASSERT_TRUE(scheme);
    for (EVP_PKEY* key : {bad.get(), good.get()}) {
      Expected<SignatureOperation> op =
          SignatureOperation::ForSigning(*scheme, key);
      ASSERT_TRUE(op) << op.failure().message;
      ASSERT_TRUE(op->Update(ByteView(text)));
      // Setting up and feeding data must succeed for both keys; the wrong result can only be
      // noticed here, once there is a signature to check.
      Expected<Bytes> sig = op->Sign();
      if (key == bad.get()) {
        ASSERT_FALSE(sig);
        EXPECT_EQ(sig.failure().code, err::kSignatureSelfCheckFailed);
      } else {
        ASSERT_TRUE(sig) << sig.failure().message;
        // The good key's signature is verified by a second operation, so a self-check that refused
        // everything, or let a wrong one through, would not pass.
        Expected<SignatureOperation> check =
            SignatureOperation::ForVerifying(*scheme, key);
        ASSERT_TRUE(check);
        ASSERT_TRUE(check->Update(ByteView(text)));
        EXPECT_TRUE(check->Verify(ByteView(sig->data(), sig->size())));
      }
    }
  }
  // The same two keys through the PKCS#7 path, which takes a certificate along with the key.
  for (EVP_PKEY* key : {bad.get(), good.get()}) {
    const std::string certB64 = CertificateFor(key);
    std::optional<Bytes> certDer = Base64Decode(certB64);
    ASSERT_TRUE(certDer);
    // d2i_X509 moves the pointer it is given, so it gets a separate one and certDer keeps its own
    // start.
    const unsigned char* p = certDer->data();
    UniquePtr<X509> cert(
        d2i_X509(nullptr, &p, static_cast<long>(certDer->size())));
    ASSERT_TRUE(cert);
    Expected<Bytes> der = SignPkcs7(cert.get(), key, ByteView(text));
    if (key == bad.get()) {
      ASSERT_FALSE(der);
      EXPECT_EQ(der.failure().code, err::kSignatureSelfCheckFailed);
    } else {
      ASSERT_TRUE(der) << der.failure().message;
    }
  }
}

}  // namespace
}  // namespace qor
