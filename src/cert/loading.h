// Loading the user's certificate and key into the Engine and installing it
// in the certificate manager.
#ifndef WENDREL_CERT_LOADING_H_
#define WENDREL_CERT_LOADING_H_

#include <cstdint>
#include <string>

#include "common/result.h"

namespace wendrel {

// Asks for the certificate information of a new identifier and installs
// both in the certificate manager: 0, 2002 (no answer), 2003 (an error
// answer) or 2004 (the manager refused it, and is empty now).
int32_t InstallLoadedCert(const std::string& certID);

// The body of LoadUserKeyCert.
ResultPtr LoadFromTexts(const char* signCert, const char* signKey,
                        const char* kmCert, const char* kmKey,
                        const char* password, int32_t& code);

// Releases the loaded certificate in the Engine and empties the manager.
void UnloadCurrentCert();

}  // namespace wendrel

#endif  // WENDREL_CERT_LOADING_H_
