#include "bridge/flat_answer.h"

#include "bridge/plain_run.h"

namespace wendrel {
namespace {

// Over a text of known length, or (end_ null) over a NUL-terminated one.
class Scanner {
 public:
  explicit Scanner(std::string_view text)
      : p_(text.data()), end_(p_ + text.size()) {}
  explicit Scanner(const char* text) : p_(text), end_(nullptr) {}

  void SkipBlanks() {
    while (More() &&
           (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) {
      ++p_;
    }
  }
  bool Take(char c) {
    SkipBlanks();
    if (More() && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }
  bool Peek(char c) {
    SkipBlanks();
    return More() && *p_ == c;
  }
  // A string without escapes or control characters.
  bool PlainString(std::string_view* out) {
    if (!Take('"')) {
      return false;
    }
    const char* begin = p_;
    // One pass over what may be megabytes of Base64: the first byte that
    // is not plain must be the closing quote. (A NUL is not plain: the
    // scan of a NUL-terminated text stops at its end.)
    const char* close =
        end_ != nullptr ? FindNotPlain(begin, end_) : FindNotPlainInText(begin);
    if (close == end_ || *close != '"') {
      return false;
    }
    *out = std::string_view(begin, static_cast<size_t>(close - begin));
    p_ = close + 1;
    return true;
  }
  bool AtEnd() {
    SkipBlanks();
    return !More();
  }

 private:
  bool More() const { return end_ != nullptr ? p_ < end_ : *p_ != '\0'; }

  const char* p_;
  const char* end_;
};

template <typename Text>
bool Scan(Text text, std::vector<FlatMember>* members) {
  members->clear();
  Scanner scanner(text);
  if (!scanner.Take('{')) {
    return false;
  }
  if (!scanner.Peek('}')) {
    do {
      FlatMember member;
      if (!scanner.PlainString(&member.name) || !scanner.Take(':') ||
          !scanner.PlainString(&member.value)) {
        return false;
      }
      members->push_back(member);
    } while (scanner.Take(','));
  }
  return scanner.Take('}') && scanner.AtEnd();
}

}  // namespace

bool ScanFlatAnswer(std::string_view text, std::vector<FlatMember>* members) {
  return Scan(text, members);
}

bool ScanFlatAnswer(const char* text, std::vector<FlatMember>* members) {
  return Scan(text, members);
}

}  // namespace wendrel
