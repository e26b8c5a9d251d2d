// The Engine ordinals the bridge looks up, and those it calls.
#ifndef WENDREL_BRIDGE_ORDINALS_H_
#define WENDREL_BRIDGE_ORDINALS_H_

#include <array>

namespace wendrel {

inline constexpr int kMaxEngineOrdinal = 207;

// Every ordinal looked up when the Engine loads: 1 to 92, 100 to 104, 200,
// 201 and 203 to 207. Those not listed below are kept but never called.
inline constexpr auto kEngineOrdinals = [] {
  std::array<int, 104> ordinals{};
  int n = 0;
  for (int i = 1; i <= 92; ++i) {
    ordinals[n++] = i;
  }
  for (int i = 100; i <= 104; ++i) {
    ordinals[n++] = i;
  }
  for (int i : {200, 201, 203, 204, 205, 206, 207}) {
    ordinals[n++] = i;
  }
  return ordinals;
}();

namespace ordinal {
inline constexpr int kSetCommonInfo = 2;
inline constexpr int kSetEnvironment = 3;
inline constexpr int kInitCert = 4;
inline constexpr int kIsLoadedCert = 5;
inline constexpr int kListCertificates = 8;  // Dialog callback 1
inline constexpr int kLoadFromFiles = 9;     // Dialog callback 2
inline constexpr int kReleaseCert = 11;      // Dialog callback 3
inline constexpr int kViewCertInfo = 12;
inline constexpr int kGenerateSignatureData = 38;
inline constexpr int kVerifySignatureData = 39;
inline constexpr int kVerifySignatureDataEx = 40;
inline constexpr int kGenerateSignatureFile = 41;
inline constexpr int kVerifySignatureFile = 42;
inline constexpr int kGeneratePKCS7SignedData = 43;
inline constexpr int kLastError = 67;
inline constexpr int kVerifyPKCS7SignedData = 77;
inline constexpr int kValidateCert = 82;
inline constexpr int kGenerateTimeStamp = 203;
inline constexpr int kAllowExpiredCert = 204;
inline constexpr int kSymmetricEncrypt = 205;
inline constexpr int kSymmetricDecrypt = 206;
inline constexpr int kSelectCertificateWithSave = 207;
}  // namespace ordinal

// Dialog library ordinals: 1 is looked up only, 2 selects a certificate,
// 3 takes the four callbacks.
inline constexpr int kDialogSelect = 2;
inline constexpr int kDialogSetCallbacks = 3;

}  // namespace wendrel

#endif  // WENDREL_BRIDGE_ORDINALS_H_
