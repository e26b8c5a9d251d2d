// Writing the policy and TSA files through the library.
#ifndef PYX_CONFIG_FILES_H_
#define PYX_CONFIG_FILES_H_

#include <string>

#include "base/wipe.h"

namespace pyx {

struct PolicyValues {
  std::string anyView;       // Y, y, N or n
  std::string usePolicy;     // OIDs, any text
  std::string allowExpired;  // Y, y, N or n
};

// Saves the policy file at the place the library was pointed to.
void SavePolicy(const PolicyValues& values);

struct TsaServerValues {
  std::string name;
  std::string url;
  std::string port;
  std::string user;  // the account at the server, may be empty
  wendrel::base::SecretText password;  // its password, may be empty
  std::string hash;
};

// Saves a TSA list holding this one server, as the default.
void SaveTsa(const TsaServerValues& server);
// Loads the TSA list at the place the library was pointed to.
void LoadTsa();

}  // namespace pyx

#endif  // PYX_CONFIG_FILES_H_
