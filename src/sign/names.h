// Answer members and diagnostic labels of the signature, file signature and
// symmetric cipher exports, as the Engine and the diagnostic output spell
// them. Several labels differ from their export's name.
#ifndef WENDREL_SIGN_NAMES_H_
#define WENDREL_SIGN_NAMES_H_

#include <string_view>

namespace wendrel {

inline constexpr std::string_view kPKCS7SignMember = "generatePKCS7SignedData";
inline constexpr std::string_view kPKCS7VerifyMember = "verifyPKCS7SignedData";
inline constexpr std::string_view kFileSignMember = "generateSignatureFile";
inline constexpr std::string_view kFileVerifyMember = "verifySignatureFile";
inline constexpr std::string_view kSymmetricEncryptMember =
    "symmetricEncryptWithKeyIV";
inline constexpr std::string_view kSymmetricDecryptMember =
    "symmetricDecryptWithKeyIV";

inline constexpr std::string_view kPKCS7SignLabel = "GeneratePKCS7Signature : ";
inline constexpr std::string_view kPKCS7VerifyLabel = "VerifyPKCS7Signature : ";
inline constexpr std::string_view kFileSignLabel =
    "GenerateDigitalSignatureFile : ";
inline constexpr std::string_view kFileVerifyLabel =
    "VerifyDigitalSignatureFile : ";
inline constexpr std::string_view kSymmetricEncryptLabel =
    "SymmetricEncryptWithKeyIV : ";
inline constexpr std::string_view kSymmetricDecryptLabel =
    "SymmetricDecryptWithKeyIV : ";

}  // namespace wendrel

#endif  // WENDREL_SIGN_NAMES_H_
