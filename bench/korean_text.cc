#include "korean_text.h"

namespace wendrel::bench {
namespace {

// "전자서명 문서 12345 " in UTF-8 and in CP949; every Hangul syllable here
// is in KS X 1001, so both forms hold the same characters.
constexpr char kUtf8Piece[] =
    "\xEC\xA0\x84\xEC\x9E\x90\xEC\x84\x9C\xEB\xAA\x85 "
    "\xEB\xAC\xB8\xEC\x84\x9C 12345 ";
constexpr char kEucKrPiece[] =
    "\xC0\xFC\xC0\xDA\xBC\xAD\xB8\xED \xB9\xAE\xBC\xAD 12345 ";

}  // namespace

std::string KoreanText(CodePage codePage, size_t size) {
  const std::string piece =
      codePage == CodePage::kUtf8 ? kUtf8Piece : kEucKrPiece;
  std::string text;
  text.reserve(size + piece.size());
  while (text.size() + piece.size() <= size) {
    text += piece;
  }
  text.append(size - text.size(), ' ');
  return text;
}

const char* CharsetName(CodePage codePage) {
  return codePage == CodePage::kUtf8 ? "UTF-8" : "EUC-KR";
}

}  // namespace wendrel::bench
