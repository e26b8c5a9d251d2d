// UTF-8 and UTF-16 for the Windows side of the Engine.
#ifndef QOR_ENGINE_WIN32_WIDE_H_
#define QOR_ENGINE_WIN32_WIDE_H_

#include <string>
#include <string_view>

#include "base/wide_text.h"

namespace qor::sys {

using wendrel::base::Utf8FromWide;

// The UTF-16 form of a UTF-8 path; bytes that are not UTF-8 are read in
// the system's ANSI code page, as a narrow Windows call would read them.
std::wstring WidePath(std::string_view utf8);

// The English reason for a Windows error number.
std::string ErrorText(unsigned long error);

}  // namespace qor::sys

#endif  // QOR_ENGINE_WIN32_WIDE_H_
