// Korean Windows applications hand their paths over in CP949 (code page 949
// by number, as the other conversions of this backend), or in UTF-8 once
// they chose it; the file calls of this backend take UTF-8.
#include "base/ascii.h"
#include "base/cp949.h"
#include "platform/path_text.h"
#include "platform/win32_wide.h"

namespace wendrel::platform {

bool PathFromCaller(std::string_view bytes, bool ansi, std::string* out) {
  out->clear();
  if (base::IsAscii(bytes)) {
    out->assign(bytes);
    return true;
  }
  if (ansi) {
    // A byte sequence without a character in 949 fails the conversion.
    return base::Cp949ToUtf8(bytes, base::FromCp949::kRefuse, out);
  }
  std::wstring checked;
  if (!Utf8ToWide(bytes, &checked)) {
    return false;
  }
  out->assign(bytes);
  return true;
}

std::string PathForCaller(std::string_view path, bool ansi) {
  std::string converted;
  if (!ansi || base::IsAscii(path) ||
      !base::Utf8ToCp949(path, base::ToCp949::kSystemDefault, &converted)) {
    return std::string(path);
  }
  return converted;
}

}  // namespace wendrel::platform
