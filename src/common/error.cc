/*
 * Fills a map of messages from the error table and looks up the message of the last stored code.
 * StoreLastError writes that code through the global registry, and GetMessage reads it later.
 */
#include "common/error.h"

#include "common/error_table.h"
#include "common/globals.h"

namespace wendrel {

// "알 수 없는 에러가 발생하였습니다."
const char kUnknownErrorMessage[] =
    "\xbe\xcb \xbc\xf6 \xbe\xf8\xb4\xc2 \xbf\xa1\xb7\xaf\xb0\xa1 "
    "\xb9\xdf\xbb\xfd\xc7\xcf\xbf\xb4\xbd\xc0\xb4\xcf\xb4\xd9.";
// "Error 클래스의 값이 NULL 입니다."
const char kNoRegistryMessage[] =
    "Error \xc5\xac\xb7\xa1\xbd\xba\xc0\xc7 \xb0\xaa\xc0\xcc NULL "
    "\xc0\xd4\xb4\xcf\xb4\xd9.";

Error::Error() {
  for (const ErrorTableRow& row : ErrorTable()) {
    Add(row.code, row.message);
  }
}

Error::~Error() {
  lastError = 0;
  messages.clear();
}

void Error::Add(int32_t code, std::string message) {
  messages.try_emplace(code, std::move(message));
}

std::string Error::GetMessage() const {
  // find is used because operator[] would insert an empty message for an unknown code.
  auto it = messages.find(lastError);
  return it == messages.end() ? std::string(kUnknownErrorMessage) : it->second;
}

void StoreLastError(int32_t code) {
  // Without a registry the code is dropped silently; ExportCode still returns it.
  if (Error* registry = Globals().error) {
    registry->lastError = code;
  }
}

}  // namespace wendrel
