// The error registry: the table of codes and messages, and the last-error
// slot that every export writes.
#ifndef WENDREL_COMMON_ERROR_H_
#define WENDREL_COMMON_ERROR_H_

#include <cstdint>
#include <map>
#include <string>

#include "common/error_codes.h"

namespace wendrel {

class Error {
 public:
  Error();
  ~Error();
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;

  // Inserts the pair unless the code has a message already.
  void Add(int32_t code, std::string message);
  // The message of lastError, or the unknown-code message.
  std::string GetMessage() const;

  std::map<int32_t, std::string> messages;
  int32_t lastError = 0;
};

// The message of codes without a table entry, as EUC-KR bytes.
extern const char kUnknownErrorMessage[];
// The message of 1005, given when there is no registry.
extern const char kNoRegistryMessage[];

// Stores the code in the registry's slot when the registry exists.
void StoreLastError(int32_t code);

}  // namespace wendrel

#endif  // WENDREL_COMMON_ERROR_H_
