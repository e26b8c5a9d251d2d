// Error numbers of certificate validation (ordinal 82). The calling library
// maps the first seven to its own validation codes; the others read there as
// a plain validation failure.
#ifndef QOR_ENGINE_VALIDATE_ERRORS_H_
#define QOR_ENGINE_VALIDATE_ERRORS_H_

#include <cstdint>

namespace qor::pkix {

inline constexpr uint32_t kIssuerNotFetched = 0x14B11300;
inline constexpr uint32_t kCrlOutsideValidity = 0x14B13000;
inline constexpr uint32_t kCrlFolderNotCreated = 0x14B12100;
inline constexpr uint32_t kCrlNotStored = 0x14B12200;
inline constexpr uint32_t kCertRevoked = 0x14B13200;
inline constexpr uint32_t kNotSupported = 0x14B10400;
inline constexpr uint32_t kCertExpired = 0x14B10600;

// No distribution point gave a revocation list and none was cached.
inline constexpr uint32_t kCrlNotFetched = 0x14B12000;
// The identifier names no loaded certificate: the number every other entry
// of the Engine uses for an unknown identifier.
inline constexpr uint32_t kCertIdUnknown = 0x15FB0301;
// Out of memory or an OpenSSL failure that no input explains.
inline constexpr uint32_t kValidationInternal = 0x15FB0103;

}  // namespace qor::pkix

#endif  // QOR_ENGINE_VALIDATE_ERRORS_H_
