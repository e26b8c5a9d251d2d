#include "bridge/flat_answer.h"

#include "bridge/plain_run.h"

namespace wendrel {
namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view text)
      : p_(text.data()), end_(p_ + text.size()) {}

  void SkipBlanks() {
    while (p_ < end_ &&
           (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) {
      ++p_;
    }
  }
  bool Take(char c) {
    SkipBlanks();
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }
  bool Peek(char c) {
    SkipBlanks();
    return p_ < end_ && *p_ == c;
  }
  // A string without escapes or control characters.
  bool PlainString(std::string_view* out) {
    if (!Take('"')) {
      return false;
    }
    const char* begin = p_;
    // One pass over what may be megabytes of Base64: the first byte that
    // is not plain must be the closing quote.
    const char* close = FindNotPlain(begin, end_);
    if (close == end_ || *close != '"') {
      return false;
    }
    *out = std::string_view(begin, static_cast<size_t>(close - begin));
    p_ = close + 1;
    return true;
  }
  bool AtEnd() {
    SkipBlanks();
    return p_ == end_;
  }

 private:
  const char* p_;
  const char* end_;
};

}  // namespace

bool ScanFlatAnswer(std::string_view text, std::vector<FlatMember>* members) {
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

}  // namespace wendrel
