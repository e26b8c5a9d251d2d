// The library's exports as function pointers resolved from a dlopened copy.
#ifndef WENDREL_TESTS_SUPPORT_LIBRARY_API_H_
#define WENDREL_TESTS_SUPPORT_LIBRARY_API_H_

#include "wendrelPyx.h"

// The one list from which the members of LibraryApi, the name table and the fixture's symbol
// lookups are expanded, so a name added here reaches all three in the same order. The list puts no
// separators between entries: the macro passed as X must bring its own semicolon or comma.
#define WENDREL_EXPORTS(X)                                                     \
  X(Initialize)                                                                \
  X(Destroy) X(MEMFree) X(GetLastErrorCode) X(GetLastErrorMsg) X(              \
      SetCharset) X(LoadUserKeyCert) X(UnloadUserKeyCert) X(AllowExpiredCert)  \
      X(LoadUserKeyCertDlg) X(IsLoadedCertID) X(GetLoadedCertID) X(            \
          GetCertInfomation) X(GetCertUserSign) X(GetCertUserKM)               \
          X(GetCertSubjectDN) X(GetCertUserKeyRNumber) X(GetCertSerialNumber)  \
              X(GetCertValidateFrom) X(GetCertValidateTo)                      \
                  X(ValidateCertificate) X(GenerateDigitalSignature)           \
                      X(VerifyDigitalSignature) X(VerifyDigitalSignatureEx) X( \
                          GeneratePKCS7Signature) X(VerifyPKCS7Signature)      \
                          X(GenerateDigitalSignatureFile) X(                   \
                              VerifyDigitalSignatureFile) X(SymmetricEncrypt)  \
                              X(SymmetricDecrypt) X(SetAllowedCert)            \
                                  X(IsAllowedCert) X(SetPolicyPath) X(         \
                                      SetPolicyDefaultPath) X(SavePolicyFile)  \
                                      X(LoadPolicyFile) X(SetTSAPath)          \
                                          X(SetTSADefaultPath) X(SaveTSAFile)  \
                                              X(LoadTSAFile) X(GenerateTSA)

namespace wendrel::testing {

// Each member is named after an export and typed by decltype from its declaration, so a changed
// signature in the public header shows up when the tests are compiled. For instance, X(Destroy)
// becomes decltype(&::Destroy) Destroy. The operand is not evaluated, so this alone does not link
// against the library. LibraryApi{} sets every pointer to null.
struct LibraryApi {
#define WENDREL_API_MEMBER(name) decltype(&::name) name;
  WENDREL_EXPORTS(WENDREL_API_MEMBER)
#undef WENDREL_API_MEMBER
};

// The names of the 41 exports, in the order above.
inline constexpr const char* kExportNames[] = {
#define WENDREL_API_NAME(name) #name,
    WENDREL_EXPORTS(WENDREL_API_NAME)
#undef WENDREL_API_NAME
};

}  // namespace wendrel::testing

#endif  // WENDREL_TESTS_SUPPORT_LIBRARY_API_H_
