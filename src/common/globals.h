// The library's process-global objects. Each pointer is null until its
// object is created (the registry at load time, the others by Initialize)
// and null again after it is deleted.
#ifndef WENDREL_COMMON_GLOBALS_H_
#define WENDREL_COMMON_GLOBALS_H_

#include <string>

namespace wendrel {

class Error;
class qorModule;
class PolicyConfig;
class AllowedPolicy;
class CertManager;
class TSAConfig;

struct GlobalObjects {
  Error* error = nullptr;
  qorModule* bridge = nullptr;
  PolicyConfig* policyConfig = nullptr;
  AllowedPolicy* allowedPolicy = nullptr;
  CertManager* certManager = nullptr;
  TSAConfig* tsaConfig = nullptr;
};

GlobalObjects& Globals();

// The folder of the loaded library file, with a trailing "/"; empty when it
// could not be found out.
const std::string& DllFolder();
void SetDllFolder(std::string folder);

}  // namespace wendrel

#endif  // WENDREL_COMMON_GLOBALS_H_
