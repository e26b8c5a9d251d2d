#include "data/text_data.h"

#include <wendrelPyx.h>

#include <cstring>

#include "cli/failure.h"
#include "data/file_io.h"
#include "text/euckr.h"

namespace pyx {

namespace {

// A file named by --in (alone) is mapped rather than read: a large text
// then costs no copy on its way to the library.
TextBytes InputBytes(const Args& args) {
  const std::optional<std::string> in = args.Get("in");
  if (in && *in != "-" && !args.Get("text")) {
    if (std::unique_ptr<MappedInput> mapped = MappedInput::Map(*in)) {
      return TextBytes(std::move(mapped));
    }
  }
  return TextBytes(ReadInput(args));
}

}  // namespace

TextBytes TextData(const Args& args) {
  TextBytes data = InputBytes(args);
  const std::string_view bytes = data.view();
  if (const void* nulAt = std::memchr(bytes.data(), '\0', bytes.size())) {
    const std::size_t nul = static_cast<std::size_t>(
        static_cast<const char*>(nulAt) - bytes.data());
    UsageError("the data holds a NUL byte (at byte " + std::to_string(nul) +
               ") and cannot pass as a text; sign binary data as a file "
               "with \"pyx sign-file\"");
  }
  const std::optional<std::string> encoding = args.Get("encoding");
  if (!encoding) {
    return data;
  }
  if (*encoding != "euc-kr" && *encoding != "EUC-KR") {
    UsageError(
        "--encoding takes euc-kr (without it the bytes are used as "
        "given)");
  }
  std::size_t bad = 0;
  std::optional<std::string> converted = Utf8ToEucKr(bytes, bad);
  if (!converted) {
    throw Failure(kExitFailed,
                  "the data does not convert to EUC-KR exactly: byte " +
                      std::to_string(bad) +
                      " is not UTF-8 or names a character EUC-KR lacks");
  }
  return TextBytes(std::move(*converted));
}

// The result is not examined: with the Engine loaded the library accepts
// any names, and without it the operation that follows reports the fault.
ExactBytesInput::ExactBytesInput() { SetCharset("EUC-KR", "UTF-8"); }

ExactBytesInput::~ExactBytesInput() { SetCharset("UTF-8", "UTF-8"); }

}  // namespace pyx
