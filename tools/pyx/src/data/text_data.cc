#include "text_data.h"

#include <wendrelPyx.h>

#include "euckr.h"
#include "failure.h"
#include "file_io.h"

namespace pyx {

std::string TextData(const Args& args) {
  std::string data = ReadInput(args);
  if (const std::size_t nul = data.find('\0'); nul != std::string::npos) {
    UsageError("the data holds a NUL byte (at byte " + std::to_string(nul) +
               ") and cannot pass as a text; sign binary data as a file "
               "with \"pyx sign-file\"");
  }
  const std::optional<std::string> encoding = args.Get("encoding");
  if (!encoding) {
    return data;
  }
  if (*encoding != "euc-kr" && *encoding != "EUC-KR") {
    UsageError("--encoding takes euc-kr (without it the bytes are used as "
               "given)");
  }
  std::size_t bad = 0;
  std::optional<std::string> converted = Utf8ToEucKr(data, bad);
  if (!converted) {
    throw Failure(kExitFailed,
                  "the data does not convert to EUC-KR exactly: byte " +
                      std::to_string(bad) +
                      " is not UTF-8 or names a character EUC-KR lacks");
  }
  return std::move(*converted);
}

// The result is not examined: with the Engine loaded the library accepts
// any names, and without it the operation that follows reports the fault.
ExactBytesInput::ExactBytesInput() { SetCharset("EUC-KR", "UTF-8"); }

ExactBytesInput::~ExactBytesInput() { SetCharset("UTF-8", "UTF-8"); }

}  // namespace pyx
