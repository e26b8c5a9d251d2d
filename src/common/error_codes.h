// Codes of the error table, as the exports store them.
#ifndef WENDREL_COMMON_ERROR_CODES_H_
#define WENDREL_COMMON_ERROR_CODES_H_

#include <cstdint>

namespace wendrel {

inline constexpr int32_t kSuccess = 0;
inline constexpr int32_t kNoEngineBridge = 1001;
inline constexpr int32_t kNoAllowedPolicy = 1002;
inline constexpr int32_t kNoCertManager = 1003;
inline constexpr int32_t kNoPolicyConfig = 1004;
inline constexpr int32_t kNoTSAConfig = 1006;
inline constexpr int32_t kNoErrorRegistry = 1005;
inline constexpr int32_t kInitFailed = 1010;
inline constexpr int32_t kEngineLoadFailed = 1020;
inline constexpr int32_t kDialogLoadFailed = 1021;
inline constexpr int32_t kNullArgument = 1050;
inline constexpr int32_t kInvalidArgument = 1051;
inline constexpr int32_t kNoCertID = 1070;
inline constexpr int32_t kCertNotFound = 1071;
inline constexpr int32_t kInvalidCertID = 1072;
inline constexpr int32_t kAllowedNotSet = 1080;
inline constexpr int32_t kPolicyPathFailed = 1101;
inline constexpr int32_t kPolicyReadFailed = 1102;
inline constexpr int32_t kPolicySetFailed = 1103;
inline constexpr int32_t kPolicyPathError = 1104;
inline constexpr int32_t kPolicyNotLoaded = 1105;
inline constexpr int32_t kPolicyLoadFailed = 1106;
inline constexpr int32_t kPolicyParseFailed = 1107;
inline constexpr int32_t kPolicySaveFailed = 1108;
inline constexpr int32_t kPolicySaveInvalid = 1109;
inline constexpr int32_t kAllowedSaveFailed = 1201;
inline constexpr int32_t kAllowedReadFailed = 1202;
inline constexpr int32_t kAllowedSetFailed = 1203;
inline constexpr int32_t kNoCertPolicy = 1301;
inline constexpr int32_t kPolicyNotAllowed = 1302;
inline constexpr int32_t kValidateFailed = 1401;
inline constexpr int32_t kTSAInitFailed = 1501;
inline constexpr int32_t kTSATokenFailed = 1502;
inline constexpr int32_t kTSANotLoaded = 1503;
inline constexpr int32_t kTSALoadFailed = 1504;
inline constexpr int32_t kTSAParseFailed = 1505;
inline constexpr int32_t kTSASaveFailed = 1506;
inline constexpr int32_t kSelectFailed = 2001;
inline constexpr int32_t kCertInfoMissing = 2002;
inline constexpr int32_t kCertInfoError = 2003;
inline constexpr int32_t kCertInfoStoreFailed = 2004;
inline constexpr int32_t kCertInfoGetFailed = 2005;
inline constexpr int32_t kLoadFailed = 2006;
inline constexpr int32_t kInitCertFailed = 2101;
inline constexpr int32_t kInitCertProgressFailed = 2102;
inline constexpr int32_t kSignFailed = 3101;
inline constexpr int32_t kVerifyFailed = 3102;
inline constexpr int32_t kVerifyExFailed = 3103;
inline constexpr int32_t kFileSignFailed = 3201;
inline constexpr int32_t kFileVerifyFailed = 3202;
inline constexpr int32_t kEncryptFailed = 3301;
inline constexpr int32_t kDecryptFailed = 3302;
inline constexpr int32_t kTSAConnectFailed = 1507;
inline constexpr int32_t kTSARequestFailed = 1508;
inline constexpr int32_t kTSAResponseFailed = 1509;
inline constexpr int32_t kTSAInternalFailed = 1510;
inline constexpr int32_t kFileAccessFailed = 3203;
inline constexpr int32_t kValidateIssuerFetch = 1402;
inline constexpr int32_t kValidateCRLPeriod = 1403;
inline constexpr int32_t kValidateCRLFolder = 1404;
inline constexpr int32_t kValidateCRLStore = 1405;
inline constexpr int32_t kValidateRevoked = 1406;
inline constexpr int32_t kValidateUnsupported = 1407;
inline constexpr int32_t kValidateExpired = 1408;

// Stored without a table entry: they read as the unknown-code message.
inline constexpr int32_t kPKCS7SignFailed = 3104;
inline constexpr int32_t kFileWriteFailed = 3204;
inline constexpr int32_t kUnknownFailure = -1;
// What the Engine error reader gives for a number it does not know; never
// stored: each caller replaces it by its own failure code.
inline constexpr int32_t kUnmappedEngineError = 9000;
// An export that caught an internal failure (an allocation that failed, a
// value the JSON library refused) ends with this code; it has no table
// entry and reads as the unknown-code message.
inline constexpr int32_t kInternalFailure = 9999;

}  // namespace wendrel

#endif  // WENDREL_COMMON_ERROR_CODES_H_
