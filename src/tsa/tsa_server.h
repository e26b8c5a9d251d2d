// One time-stamp authority server of the TSA server list.
#ifndef WENDREL_TSA_TSA_SERVER_H_
#define WENDREL_TSA_TSA_SERVER_H_

#include <cstdint>
#include <string>

#include "base/wipe.h"

namespace wendrel {

// The values go to the Engine's time-stamp request as the file gave them.
struct TSAServer {
  TSAServer() = default;
  TSAServer(TSAServer&&) = default;
  TSAServer& operator=(TSAServer&&) = default;
  TSAServer(const TSAServer&) = delete;
  TSAServer& operator=(const TSAServer&) = delete;
  // The account password does not outlive the entry in memory.
  ~TSAServer() { base::WipeBytes(Passwd.data(), Passwd.size()); }

  std::string Name;
  std::string Url;
  int32_t Port = 0;
  std::string ID;
  std::string Passwd;
  std::string HashAlgo;
};

}  // namespace wendrel

#endif  // WENDREL_TSA_TSA_SERVER_H_
