/*
 * wendrelPyx: electronic signatures with the user's certificate and key.
 *
 * Every char* and unsigned char** result is a result buffer owned by the
 * caller and released with MEMFree, never with free(). An empty text is
 * returned as NULL. After every call except MEMFree, GetLastErrorCode,
 * GetLastErrorMsg, Destroy and AllowExpiredCert, GetLastErrorCode() holds the
 * call's code (0 on success) and GetLastErrorMsg() its message in EUC-KR.
 * Texts are read and returned in the code pages chosen with SetCharset
 * (EUC-KR for both after Initialize); the certificate information is kept
 * in the code page in force when the certificate was loaded. Calls must be
 * serialised by the caller.
 *
 * When an Engine operation fails, the library writes one diagnostic line,
 * "Label : <the Engine's answer>", to standard output. A host whose
 * standard output is data (a CGI program, a pipeline) chooses another place
 * with the environment variable WENDRELPYX_DIAGNOSTICS, read at each
 * Initialize: "stderr", "none", or "fd:N" (the open descriptor N; on
 * Windows N is a HANDLE value in decimal), which the host keeps open while
 * the library is initialized. Unset, "stdout" or any other value: standard
 * output.
 */
#ifndef WENDRELPYX_H_
#define WENDRELPYX_H_

#include <stdint.h>

#if defined(WENDRELPYX_BUILD)
#define WENDRELPYX_API __attribute__((visibility("default")))
#else
#define WENDRELPYX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One (section, key, value) line of a configuration file to save. */
typedef struct ConfigRecord {
  const char* section;
  const char* key;
  const char* value;
} ConfigRecord;

/* ---- Lifecycle and errors ---- */

/* Initialize loads the Engine and the Dialog library from the library's own
 * folder and creates the library's objects. Returns 0, or 1020/1021 when a
 * companion library is missing. Safe to call again. */
WENDRELPYX_API uint32_t Initialize(void);
/* Destroy unloads the loaded certificate and releases everything Initialize
 * made. Safe to call any number of times. */
WENDRELPYX_API void Destroy(void);
/* MEMFree releases a result buffer of this library; NULL is ignored. */
WENDRELPYX_API void MEMFree(void* buffer);
/* GetLastErrorCode returns the code the last call left (1005 outside the
 * library's lifetime). */
WENDRELPYX_API int32_t GetLastErrorCode(void);
/* GetLastErrorMsg returns the Korean message of the last code, always in
 * EUC-KR; release it with MEMFree. */
WENDRELPYX_API char* GetLastErrorMsg(void);
/* SetCharset chooses the code pages of the caller's texts and of returned
 * texts: "UTF-8" (also "utf-8", "UTF8", "utf8") or "EUC-KR" (also "euc-kr",
 * "EUCKR", "euckr"); any other name means UTF-8. Returns 0 or an error code. */
WENDRELPYX_API uint32_t SetCharset(const char* inCharset,
                                   const char* outCharset);

/* ---- The user's certificate ---- */

/* LoadUserKeyCert loads the signing certificate and key (bare Base64 or PEM)
 * and the optional key-management pair (empty texts when absent) with the
 * key password. Returns the new certificate identifier, or NULL. */
WENDRELPYX_API char* LoadUserKeyCert(const char* signCert, const char* signKey,
                                     const char* kmCert, const char* kmKey,
                                     const char* password);
/* UnloadUserKeyCert releases the loaded certificate in the Engine. */
WENDRELPYX_API void UnloadUserKeyCert(void);
/* AllowExpiredCert passes "Y" or "N" to the Engine's allow-expired setting
 * and returns the Engine's answer (JSON text), or NULL. It leaves the
 * last-error code alone. */
WENDRELPYX_API char* AllowExpiredCert(const char* allowExpired);
/* LoadUserKeyCertDlg lets the user choose a certificate in the selection
 * dialog. Returns the chosen identifier, or NULL (2001 when cancelled). */
WENDRELPYX_API char* LoadUserKeyCertDlg(void);
/* IsLoadedCertID returns 1 when the Engine holds the identifier, else 0. */
WENDRELPYX_API int32_t IsLoadedCertID(const char* certID);
/* GetLoadedCertID returns the loaded certificate's identifier while the
 * Engine holds it, else NULL. */
WENDRELPYX_API char* GetLoadedCertID(void);
/* GetCertInfomation returns one field of the loaded certificate by its name
 * (case-insensitive: "policy", "certPEM", "userDN", "serial", "issuerDN",
 * "signature", "keySize", ...), or NULL. */
WENDRELPYX_API char* GetCertInfomation(const char* name);
/* The shortcuts return the signing certificate, the key-management
 * certificate, the subject DN, the identity-check random value, the serial
 * number and the validity bounds of the loaded certificate, or NULL. */
WENDRELPYX_API char* GetCertUserSign(void);
WENDRELPYX_API char* GetCertUserKM(void);
WENDRELPYX_API char* GetCertSubjectDN(void);
WENDRELPYX_API char* GetCertUserKeyRNumber(void);
WENDRELPYX_API char* GetCertSerialNumber(void);
WENDRELPYX_API char* GetCertValidateFrom(void);
WENDRELPYX_API char* GetCertValidateTo(void);
/* ValidateCertificate validates the loaded certificate: 0 when valid, else
 * 1401 to 1408 (or another mapped code) naming the cause. */
WENDRELPYX_API int32_t ValidateCertificate(void);

/* ---- Signatures ---- */

/* The longest text, in bytes before the terminator, that the signature
 * exports take as the text to sign or verify (GenerateDigitalSignature,
 * VerifyDigitalSignature, VerifyDigitalSignatureEx, GeneratePKCS7Signature)
 * and GenerateTSA takes to time-stamp: 1 GiB. A longer text is refused with
 * 1051 before the Engine sees it. Beside the caller's text, a signature or
 * time-stamp holds at most the text's EUC-KR form (only for a UTF-8 caller's
 * non-ASCII text); GeneratePKCS7Signature holds about 2.7 times the text
 * (the Engine's answer and the result, each the signed data in Base64).
 *
 * With the input code page UTF-8, a text that does not convert to EUC-KR
 * (CP949) exactly, byte for byte and without a replacement character, is
 * refused with 1051 before the Engine sees it: invalid UTF-8, or a character
 * the code page lacks, such as an emoji or U+00E9 (e with an acute accent).
 * This holds for every text these exports and the two file signature exports
 * take (a file path that does not convert gives 3203 for a file to read, so
 * no other file is ever opened or written), and for the password of
 * LoadUserKeyCert. */
#define WENDRELPYX_MAX_TEXT_BYTES (1024u * 1024u * 1024u)

/* GenerateDigitalSignature signs text with the loaded key ("SHA256", ...).
 * Returns the signature text (Base64), or NULL. */
WENDRELPYX_API char* GenerateDigitalSignature(const char* algorithm,
                                              const char* text);
/* VerifyDigitalSignature checks a signature against the loaded certificate:
 * 0 when valid, else an error code. */
WENDRELPYX_API int32_t VerifyDigitalSignature(const char* algorithm,
                                              const char* text,
                                              const char* signature);
/* VerifyDigitalSignatureEx checks a signature against the given certificate
 * (bare Base64 or PEM); no loaded certificate needed. 0 when valid. */
WENDRELPYX_API int32_t VerifyDigitalSignatureEx(const char* algorithm,
                                                const char* text,
                                                const char* signature,
                                                const char* certPem);
/* GeneratePKCS7Signature wraps text into PKCS #7 signed data made with the
 * loaded key. Returns the signed data (Base64), or NULL. */
WENDRELPYX_API char* GeneratePKCS7Signature(const char* text);
/* VerifyPKCS7Signature verifies signed data (bare Base64 or PEM): 0 when
 * valid. */
WENDRELPYX_API int32_t VerifyPKCS7Signature(const char* signedData);
/* GenerateDigitalSignatureFile signs the file at sourcePath. beString is
 * "TRUE"/"true" (the signature comes back) or "FALSE"/"false" (the signature
 * is written to outFileName, required then). Returns the Engine's text. */
WENDRELPYX_API char* GenerateDigitalSignatureFile(const char* algorithm,
                                                  const char* beString,
                                                  const char* sourcePath,
                                                  const char* outFileName);
/* VerifyDigitalSignatureFile checks the signature file of a source file:
 * 0 when valid. */
WENDRELPYX_API int32_t VerifyDigitalSignatureFile(const char* algorithm,
                                                  const char* sourcePath,
                                                  const char* signaturePath);

/* ---- Symmetric encryption ---- */

/* SymmetricEncrypt and SymmetricDecrypt run the named cipher ("SEED-CBC",
 * "ARIA-128-CBC", "AES-128-ECB", "DES-EDE3-CBC", ...). On success they set
 * *out to a buffer of exactly *outLength bytes (no terminator; release with
 * MEMFree) and return 0; on failure *out and *outLength are untouched. */
WENDRELPYX_API int32_t SymmetricEncrypt(
    const char* algorithm, const unsigned char* key, int32_t keyLength,
    const unsigned char* iv, int32_t ivLength, const unsigned char* data,
    int32_t dataLength, unsigned char** out, int32_t* outLength);
WENDRELPYX_API int32_t SymmetricDecrypt(
    const char* algorithm, const unsigned char* key, int32_t keyLength,
    const unsigned char* iv, int32_t ivLength, const unsigned char* data,
    int32_t dataLength, unsigned char** out, int32_t* outLength);

/* ---- Certificate policies ---- */

/* SetAllowedCert installs the list of accepted policy OIDs, separated by
 * "|" ("ANY" accepts every policy). Returns 0 or an error code. */
WENDRELPYX_API uint32_t SetAllowedCert(const char* policies);
/* IsAllowedCert returns 1 when the loaded certificate's policy is on the
 * list, else 0 (the reason in GetLastErrorCode). */
WENDRELPYX_API int32_t IsAllowedCert(void);
/* SetPolicyPath and SetPolicyDefaultPath (index 0 or 1) choose the policy
 * file, creating its folder; they return its full path, or NULL. */
WENDRELPYX_API char* SetPolicyPath(const char* folder, const char* suffix);
WENDRELPYX_API char* SetPolicyDefaultPath(int32_t index, const char* suffix);
/* SavePolicyFile writes sectionCount sections; section i takes the next
 * entryCounts[i] records. Returns 0 or an error code. A save replaces the
 * file at the path itself, in one step: a symbolic link there is replaced by
 * the new file and what it points to is never written (in a sticky shared
 * folder a link that another user planted cannot be replaced, and the save
 * fails). The new policy file keeps the mode of the regular file it
 * replaces; it is 0600 when there was none, or only a link. */
WENDRELPYX_API uint32_t SavePolicyFile(const ConfigRecord* records,
                                       int32_t sectionCount,
                                       const int32_t* entryCounts);
/* LoadPolicyFile reads the policy file and hands it to the Engine. */
WENDRELPYX_API uint32_t LoadPolicyFile(void);

/* ---- Time-stamps ---- */

/* SetTSAPath and SetTSADefaultPath (index 0 or 1) choose the TSA server
 * list file, creating its folder; they return its full path, or NULL. */
WENDRELPYX_API char* SetTSAPath(const char* folder, const char* suffix);
WENDRELPYX_API char* SetTSADefaultPath(int32_t index, const char* suffix);
/* SaveTSAFile writes the TSA server list, as SavePolicyFile does; the list
 * holds passwords, so the new file is always mode 0600, whatever mode the
 * old one had. */
WENDRELPYX_API int32_t SaveTSAFile(const ConfigRecord* records,
                                   int32_t sectionCount,
                                   const int32_t* entryCounts);
/* LoadTSAFile reads the TSA server list. Returns 0 or an error code. */
WENDRELPYX_API int32_t LoadTSAFile(void);
/* GenerateTSA asks the default TSA server for a time-stamp of text and
 * returns the time-stamp response (Base64 DER), or NULL. */
WENDRELPYX_API char* GenerateTSA(const char* text);

#ifdef __cplusplus
}
#endif

#endif /* WENDRELPYX_H_ */
