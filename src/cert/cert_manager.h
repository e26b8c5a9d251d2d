// The library's memory of the loaded certificate: the Engine's identifier
// and the certificate-information record the Engine gave at load time.
#ifndef WENDREL_CERT_CERT_MANAGER_H_
#define WENDREL_CERT_CERT_MANAGER_H_

#include <array>
#include <string>
#include <string_view>

namespace wendrel {

class CertManager {
 public:
  // The 22 record fields, in the order they are filled and matched.
  enum Field {
    kPolicy,
    kCertPEM,
    kEncryptCertPEM,
    kUserDN,
    kVidRandom,
    kSerial,
    kValidateFrom,
    kValidateTo,
    kSignatureAlgorithmID,
    kIssuer,
    kIssueDN,
    kUserPublicKeyAlgorithmID,
    kDetailValidateTo,
    kSingature,
    kUsername,
    kUsage,
    kPolicyToName,
    kDistributionPoints,
    kAuthorityKeyID,
    kUserKeyID,
    kPublicKey,
    kKeySize,
    kFieldCount
  };

  struct FieldName {
    std::string_view answerMember;  // as the Engine spells it
    std::string_view lookupName;    // as GetInfoByName matches it
  };
  static const std::array<FieldName, kFieldCount>& FieldNames();

  CertManager() = default;
  virtual ~CertManager();

  void Reset();
  // Installs identifier and record from a certificate-information answer:
  // 0, or -1 (and nothing loaded) for an empty identifier, a null answer or
  // an answer with an "ERROR_CODE".
  int LoadCertInfo(std::string id, const char* answer);
  std::string GetCertID() const { return certID; }
  std::string GetField(Field field) const { return record[field]; }
  // The field whose lookup name equals name in ASCII lower case; empty when
  // nothing is loaded or no name matches.
  std::string GetInfoByName(std::string name) const;
  bool IsLoaded() const { return loaded; }

 private:
  std::string certID;
  std::array<std::string, kFieldCount> record;
  bool loaded = false;
};

}  // namespace wendrel

#endif  // WENDREL_CERT_CERT_MANAGER_H_
