// Error numbers of the Engine's error answers ("ERROR_CODE", decimal).
//
// The numbers carry their meaning in hexadecimal. The 0x15FA block is mapped
// by the calling library to its own codes, so those numbers keep exactly the
// meaning the library expects; the 0x14B1 and 0x15FF blocks belong to
// certificate validation and time-stamps. Everything else the Engine reports
// lives in its own 0x15FB block.
#ifndef QOR_ENGINE_ERRORS_H_
#define QOR_ENGINE_ERRORS_H_

#include <cstdint>
#include <string>

namespace qor {

namespace err {

// A file to read does not exist or may not be read (also the certificate
// and key files of ordinal 9).
inline constexpr uint32_t kSourceFileUnreadable = 0x15FA1000;
// An output file cannot be created or written.
inline constexpr uint32_t kOutputFileUnwritable = 0x15FA2000;

// General.
inline constexpr uint32_t kInvalidArgument = 0x15FB0101;
inline constexpr uint32_t kInvalidBase64 = 0x15FB0102;
inline constexpr uint32_t kInternal = 0x15FB0103;
inline constexpr uint32_t kNoFailureRecorded = 0x15FB0104;
inline constexpr uint32_t kUnknownEnvironmentKey = 0x15FB0105;
inline constexpr uint32_t kInvalidSetting = 0x15FB0106;
// An entry called while the process exits or the Engine unloads, after the
// Engine's own state is gone.
inline constexpr uint32_t kShuttingDown = 0x15FB0107;

// Loading certificates and keys.
inline constexpr uint32_t kCertificateInvalid = 0x15FB0201;
inline constexpr uint32_t kKeyFormatUnknown = 0x15FB0202;
inline constexpr uint32_t kKeyEncryptionUnsupported = 0x15FB0203;
inline constexpr uint32_t kWrongPassword = 0x15FB0204;
inline constexpr uint32_t kKeyMismatch = 0x15FB0205;
inline constexpr uint32_t kCertificateExpired = 0x15FB0206;

// Identifiers and certificate types.
inline constexpr uint32_t kCertIdUnknown = 0x15FB0301;
inline constexpr uint32_t kCertTypeUnknown = 0x15FB0302;

// Signatures.
inline constexpr uint32_t kAlgorithmUnknown = 0x15FB0401;
inline constexpr uint32_t kSignFailed = 0x15FB0402;
inline constexpr uint32_t kSignatureInvalid = 0x15FB0403;
// A signature (PKCS #1 or inside signed data) that the Engine made did not
// verify with the key's public half, so it was not returned.
inline constexpr uint32_t kSignatureSelfCheckFailed = 0x15FB0404;

// PKCS #7 signed data.
inline constexpr uint32_t kSignedDataInvalid = 0x15FB0501;
inline constexpr uint32_t kSignedDataVerifyFailed = 0x15FB0502;
inline constexpr uint32_t kSignedDataCreateFailed = 0x15FB0503;

// Symmetric ciphers.
inline constexpr uint32_t kCipherUnknown = 0x15FB0601;
inline constexpr uint32_t kCipherKeyLength = 0x15FB0602;
inline constexpr uint32_t kCipherIvLength = 0x15FB0603;
inline constexpr uint32_t kDecryptFailed = 0x15FB0604;
inline constexpr uint32_t kEncryptFailed = 0x15FB0605;
inline constexpr uint32_t kCipherUnavailable = 0x15FB0606;

// Certificate folders (ordinal 8).
inline constexpr uint32_t kFolderUnreadable = 0x15FB0701;

}  // namespace err

// A failure on its way to an error answer.
struct Failure {
  uint32_t code = err::kInternal;
  std::string message;
};

}  // namespace qor

#endif  // QOR_ENGINE_ERRORS_H_
