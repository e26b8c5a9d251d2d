// Object identifiers the Engine recognises by text.
#ifndef QOR_ENGINE_OIDS_H_
#define QOR_ENGINE_OIDS_H_

#include <openssl/asn1.h>

#include <string>
#include <string_view>

namespace qor {
namespace oid {

// Password-based encryption of private keys.
inline constexpr std::string_view kSeedPbe = "1.2.410.200004.1.15";
inline constexpr std::string_view kSeedCbc = "1.2.410.200004.1.4";
inline constexpr std::string_view kPbes2 = "1.2.840.113549.1.5.13";
inline constexpr std::string_view kPbkdf2 = "1.2.840.113549.1.5.12";
inline constexpr std::string_view kHmacSha1 = "1.2.840.113549.2.7";
inline constexpr std::string_view kHmacSha224 = "1.2.840.113549.2.8";
inline constexpr std::string_view kHmacSha256 = "1.2.840.113549.2.9";
inline constexpr std::string_view kHmacSha384 = "1.2.840.113549.2.10";
inline constexpr std::string_view kHmacSha512 = "1.2.840.113549.2.11";
inline constexpr std::string_view kAes128Cbc = "2.16.840.1.101.3.4.1.2";
inline constexpr std::string_view kAes192Cbc = "2.16.840.1.101.3.4.1.22";
inline constexpr std::string_view kAes256Cbc = "2.16.840.1.101.3.4.1.42";
inline constexpr std::string_view kDesEde3Cbc = "1.2.840.113549.3.7";

// The identity-check random value kept among the private key's attributes.
inline constexpr std::string_view kVidRandom = "1.2.410.200004.10.1.1.3";

}  // namespace oid

// Dotted text of `obj`; empty for null.
std::string OidText(const ASN1_OBJECT* obj);

}  // namespace qor

#endif  // QOR_ENGINE_OIDS_H_
