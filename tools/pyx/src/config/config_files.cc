/*
 * Turns policy and TSA values into flat lists of section, key and value records for the library to
 * save, and has it load a TSA list. The place must be set first, with UsePolicyPlace or
 * UseTsaPlace. A nonzero return code becomes a failure through ThrowCode.
 */
#include "config/config_files.h"

#include <vector>

#include "library/library.h"

namespace pyx {

void SavePolicy(const PolicyValues& values) {
  const ConfigRecord records[] = {
      {"CERTIFICATE", "anyView", values.anyView.c_str()},
      {"CERTIFICATE", "usePolicy", values.usePolicy.c_str()},
      {"CERTIFICATE", "allowExpired", values.allowExpired.c_str()},
  };
  const int32_t counts[] = {3};
  const uint32_t rc = SavePolicyFile(records, 1, counts);
  if (rc != 0) {
    ThrowCode("cannot save the policy file", static_cast<int32_t>(rc));
  }
}

void SaveTsa(const TsaServerValues& server) {
  std::vector<ConfigRecord> records = {
      {"Server_Info", "Count", "1"},
      {"Server_Info", "Default", "1"},
      {"Server_1", "Name", server.name.c_str()},
      {"Server_1", "Url", server.url.c_str()},
      {"Server_1", "Port", server.port.c_str()},
      {"Server_1", "HashAlgo", server.hash.c_str()},
  };
  // The loader refuses empty values, but accepts a missing account.
  if (!server.user.empty()) {
    records.push_back({"Server_1", "ID", server.user.c_str()});
  }
  if (!server.password.empty()) {
    records.push_back({"Server_1", "Passwd", server.password.c_str()});
  }
  // Records per section, in order: two for Server_Info, the rest for Server_1. Account and
  // password make 8 records, so {2, 6}; without them it is {2, 4}.
  const int32_t counts[] = {2, static_cast<int32_t>(records.size()) - 2};
  const int32_t rc = SaveTSAFile(records.data(), 2, counts);
  if (rc != 0) {
    ThrowCode("cannot save the TSA file", rc);
  }
}

void LoadTsa() {
  const int32_t rc = LoadTSAFile();
  if (rc != 0) {
    ThrowCode("cannot load the TSA file", rc);
  }
}

}  // namespace pyx
