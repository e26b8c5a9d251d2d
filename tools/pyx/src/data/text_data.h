// The data of the text commands (sign, verify, pkcs7-sign, timestamp): the
// bytes as given, or converted to EUC-KR on request. The library takes texts
// up to their first NUL, so data holding one cannot pass as a text at all.
#ifndef PYX_TEXT_DATA_H_
#define PYX_TEXT_DATA_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "cli/args.h"
#include "data/mapped_input.h"

namespace pyx {

inline constexpr OptionDef kEncodingOption{
    "encoding", "euc-kr",
    "convert the UTF-8 data to EUC-KR (CP949) before use, as servers that "
    "check EUC-KR text expect; without it the bytes are used exactly as "
    "given"};

// The data of a text command as one NUL-terminated text: a file named by
// --in mapped into memory as it is, anything else held in a string.
class TextBytes {
 public:
  explicit TextBytes(std::string text) : text_(std::move(text)) {}
  explicit TextBytes(std::unique_ptr<MappedInput> mapped)
      : mapped_(std::move(mapped)) {}

  const char* c_str() const {
    return mapped_ ? mapped_->bytes().data() : text_.c_str();
  }
  std::string_view view() const {
    return mapped_ ? mapped_->bytes() : std::string_view(text_);
  }
  std::size_t size() const { return view().size(); }
  bool empty() const { return view().empty(); }

 private:
  std::string text_;
  std::unique_ptr<MappedInput> mapped_;
};

// The data of --text, --in or standard input. A usage Failure (pointing to
// sign-file) when it holds a NUL byte; with --encoding euc-kr a refusal
// (exit 1) when a character does not convert exactly.
TextBytes TextData(const Args& args);

// While it lives, the library hands the caller's texts to the Engine as
// they are (input code page EUC-KR, which means "no conversion") and still
// converts the Engine's answers to UTF-8. Put back to UTF-8 both ways when
// it goes, so passwords and paths convert as usual around it.
class ExactBytesInput {
 public:
  ExactBytesInput();
  ~ExactBytesInput();
  ExactBytesInput(const ExactBytesInput&) = delete;
  ExactBytesInput& operator=(const ExactBytesInput&) = delete;
};

}  // namespace pyx

#endif  // PYX_TEXT_DATA_H_
