// Whether a private key agrees with itself. The public halves of a key and
// its certificate matching says nothing about the private half: a damaged
// key file can still decrypt and parse with a broken private exponent,
// prime or CRT value. Such a key signs wrongly, or right only by luck
// (OpenSSL falls back from a broken CRT result), so it is refused at load.
#ifndef QOR_ENGINE_KEY_PAIR_CHECK_H_
#define QOR_ENGINE_KEY_PAIR_CHECK_H_

#include <openssl/evp.h>

namespace qor {

// A two-prime RSA key is refused wherever OpenSSL's own check refuses it,
// at a fraction of its cost: e odd and at least 3, p ≠ q, n = p·q, d·e ≡ 1
// modulo p−1 and q−1, the CRT values exactly d mod (p−1), d mod (q−1) and
// q⁻¹ mod p; then one private operation, the way signing does it, undone by
// the public exponent, which refuses a composite "prime" from a faulty
// generator (its signatures would give away a factor of n); then trial
// division and two Miller-Rabin rounds (base 2 and a random base) of each
// factor, for the rare composite that passes the private operation. OpenSSL's
// 64 rounds per factor were most of the time of a load. Other keys get
// OpenSSL's pair-wise check.
bool IsConsistentKeyPair(EVP_PKEY* key);

}  // namespace qor

#endif  // QOR_ENGINE_KEY_PAIR_CHECK_H_
