// A fast reading of the commonest answer: one flat object whose members all
// hold plain texts. Anything else is left to the JSON library.
#ifndef WENDREL_BRIDGE_FLAT_ANSWER_H_
#define WENDREL_BRIDGE_FLAT_ANSWER_H_

#include <string_view>
#include <vector>

namespace wendrel {

struct FlatMember {
  std::string_view name;
  std::string_view value;  // a view into the answer text
};

// True when text is, with JSON blanks allowed around every token, exactly
// an object whose member names and values are all strings without escapes
// and without control characters; *members then holds them in text order.
// Any other text (escapes, numbers, nesting, comments, trailing text) gives
// false: for those the JSON library decides, and gives the same values for
// the texts this accepts.
bool ScanFlatAnswer(std::string_view text, std::vector<FlatMember>* members);

// The same over a NUL-terminated text, which ends at its first NUL, without
// measuring it first: an answer of megabytes is read once.
bool ScanFlatAnswer(const char* text, std::vector<FlatMember>* members);

}  // namespace wendrel

#endif  // WENDREL_BRIDGE_FLAT_ANSWER_H_
