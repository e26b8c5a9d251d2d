// The server's test TSA: a CA certificate, the TSA certificate it issued
// (extendedKeyUsage timeStamping, critical) and the TSA's private key, kept
// as tsa-ca.pem, tsa-cert.pem and tsa-key.pem in the state folder.
#ifndef TSA_SERVER_TSA_STATE_H_
#define TSA_SERVER_TSA_STATE_H_

#include <string>

#include "handles.h"

namespace tsa {

struct TsaIdentity {
  UniquePtr<X509> ca;
  UniquePtr<X509> cert;
  UniquePtr<EVP_PKEY> key;
};

// Loads the identity from `folder`, first creating the folder and a new
// identity when any of the three files is missing. Servers started together
// on one folder agree on one identity. False with `error` set on failure.
bool LoadOrCreateIdentity(const std::string& folder, TsaIdentity* identity,
                          std::string* error);

}  // namespace tsa

#endif  // TSA_SERVER_TSA_STATE_H_
