#ifndef WENDREL_COMMON_ERROR_TABLE_H_
#define WENDREL_COMMON_ERROR_TABLE_H_

#include <cstdint>
#include <span>

namespace wendrel {

struct ErrorTableRow {
  int32_t code;
  const char* message;  // EUC-KR bytes
};

// The 65 insertions of the error table, in insertion order (one code occurs
// twice; the registry keeps the first message of each code).
const std::span<const ErrorTableRow> ErrorTable();

}  // namespace wendrel

#endif  // WENDREL_COMMON_ERROR_TABLE_H_
