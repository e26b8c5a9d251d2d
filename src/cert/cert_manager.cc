#include "cert/cert_manager.h"

#include "bridge/answer.h"

namespace wendrel {

// Rows must stay in the order of Field, since row i fills record[i] and GetField indexes by the
// enum. Lookup names must be lower case, or they can never match.
const std::array<CertManager::FieldName, CertManager::kFieldCount>&
CertManager::FieldNames() {
  // Two rows differ: "issueDN" is looked up as "issuerdn", and the Engine's
  // "singature" as "signature".
  static constexpr std::array<FieldName, kFieldCount> kNames = {{
      {"policy", "policy"},
      {"certPEM", "certpem"},
      {"encryptCertPEM", "encryptcertpem"},
      {"userDN", "userdn"},
      {"vidRandom", "vidrandom"},
      {"serial", "serial"},
      {"validateFrom", "validatefrom"},
      {"validateTo", "validateto"},
      {"signatureAlgorithmID", "signaturealgorithmid"},
      {"issuer", "issuer"},
      {"issueDN", "issuerdn"},
      {"userPublicKeyAlgorithmID", "userpublickeyalgorithmid"},
      {"detailValidateTo", "detailvalidateto"},
      {"singature", "signature"},
      {"username", "username"},
      {"usage", "usage"},
      {"policyToName", "policytoname"},
      {"distributionPoints", "distributionpoints"},
      {"authorityKeyID", "authoritykeyid"},
      {"userKeyID", "userkeyid"},
      {"publicKey", "publickey"},
      {"keySize", "keysize"},
  }};
  return kNames;
}

CertManager::~CertManager() { Reset(); }

void CertManager::Reset() {
  certID.clear();
  for (std::string& field : record) {
    field.clear();
  }
  loaded = false;
}

int CertManager::LoadCertInfo(std::string id, const char* answer) {
  // Clearing first means that a refused load also forgets the previous certificate.
  Reset();
  if (id.empty() || answer == nullptr) {
    return -1;
  }
  ParsedAnswer parsed(answer);
  if (!parsed.Get("ERROR_CODE").empty()) {
    return -1;
  }
  certID = std::move(id);
  for (int i = 0; i < kFieldCount; ++i) {
    record[i] = parsed.Get(FieldNames()[i].answerMember);
  }
  loaded = true;
  return 0;
}

std::string CertManager::GetInfoByName(std::string name) const {
  if (!loaded) {
    return {};
  }
  for (char& c : name) {
    // "userDN" becomes "userdn" and finds row 3, while "issueDN" becomes "issuedn" and finds
    // nothing; "issuerDN" is what matches.
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  for (int i = 0; i < kFieldCount; ++i) {
    if (name == FieldNames()[i].lookupName) {
      return record[i];
    }
  }
  return {};
}

}  // namespace wendrel
