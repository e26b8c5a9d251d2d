#include "engine/flat_answer.h"

#include <cstring>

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
    const auto* close = static_cast<const char*>(
        std::memchr(begin, '"', static_cast<size_t>(end_ - begin)));
    if (close == nullptr) {
      return false;
    }
    // One pass without branches over what may be a megabyte of Base64.
    bool plain = true;
    for (const char* q = begin; q < close; ++q) {
      auto c = static_cast<unsigned char>(*q);
      plain &= (c >= 0x20) & (c != '\\');
    }
    if (!plain) {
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
