#include "system/path_encoding.h"

#include "base/cp949.h"

namespace qor {

using wendrel::base::Cp949ToUtf8;
using wendrel::base::FromCp949;
using wendrel::base::ToCp949;
using wendrel::base::Utf8ToCp949;

std::string AnsiPathToFileSystem(std::string_view path) {
  std::string out;
  if (Cp949ToUtf8(path, FromCp949::kRefuse, &out)) {
    return out;
  }
  return std::string(path);
}

std::string Utf8TextToAnsi(std::string_view text) {
  std::string out;
  if (Utf8ToCp949(text, ToCp949::kLookAlike, &out)) {
    return out;
  }
  return std::string(text);
}

}  // namespace qor
