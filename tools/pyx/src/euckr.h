// Conversion of the library's Korean messages (EUC-KR, as its code page
// CP949) to UTF-8 for the terminal.
#ifndef PYX_EUCKR_H_
#define PYX_EUCKR_H_

#include <string>
#include <string_view>

namespace pyx {

// Converts CP949 text to UTF-8. Bytes that do not convert become U+FFFD, so a
// message is never lost entirely.
std::string EucKrToUtf8(std::string_view text);

}  // namespace pyx

#endif  // PYX_EUCKR_H_
