// Whether a private key agrees with itself. The public halves of a key and
// its certificate matching says nothing about the private half: a damaged
// key file can still decrypt and parse with a broken private exponent,
// prime or CRT value. Such a key signs wrongly, or right only by luck
// (OpenSSL falls back from a broken CRT result), so it is refused at load.
#ifndef QOR_ENGINE_KEY_PAIR_CHECK_H_
#define QOR_ENGINE_KEY_PAIR_CHECK_H_

#include <openssl/evp.h>

namespace qor {

// A two-prime RSA key is checked by arithmetic alone: n = p·q, d·e ≡ 1
// modulo p−1 and q−1, and the CRT values d mod (p−1), d mod (q−1) and
// q⁻¹ mod p. That finds any damage to the private half in microseconds;
// the primality tests of OpenSSL's full check (most of the time of a load)
// say nothing about damage. Other keys get OpenSSL's pair-wise check.
bool IsConsistentKeyPair(EVP_PKEY* key);

}  // namespace qor

#endif  // QOR_ENGINE_KEY_PAIR_CHECK_H_
