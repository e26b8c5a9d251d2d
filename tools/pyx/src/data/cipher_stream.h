// Enciphering and deciphering a stream of any length through the library in
// pieces, so that memory stays bounded whatever the size: every piece but
// the last is a whole number of blocks sent without padding, the last is
// sent with the algorithm as given, and each piece's IV is carried over
// from the piece before. The bytes are those of one call over the whole.
#ifndef PYX_CIPHER_STREAM_H_
#define PYX_CIPHER_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pyx {

// 4 MiB: a multiple of every block size, and small enough that a piece, its
// Base64 forms and the result stay far below 64 MiB in all.
inline constexpr std::size_t kCipherPiece = std::size_t{4} << 20;

// What the algorithm text says about pieces.
struct CipherShape {
  enum class Mode { kEcb, kCbc, kOfb, kCfb, kUnknown };
  Mode mode = Mode::kUnknown;
  std::size_t blockSize = 16;
  // The text for every piece but the last: the same cipher and mode with
  // "NoPadding" where the mode pads, else the text itself.
  std::string pieceAlgorithm;
};

// Reads the mode (ECB, CBC, OFB, CFB, in any letter case), the block size
// (8 for DES and three-key DES, else 16) and any padding suffix of the text.
CipherShape ShapeOf(std::string_view algorithm);

// Fills up to `capacity` bytes; fewer only at the end of the input.
using ReadPiece = std::function<std::size_t(char* buffer, std::size_t capacity)>;
using WritePiece = std::function<void(std::string_view bytes)>;

struct CipherJob {
  std::string algorithm;
  std::string_view key;
  std::string iv;
  bool encrypt = true;
};

// Runs the job over everything `read` gives, handing each result to `write`
// in order, and returns the number of bytes written. A library failure is
// thrown as the library's code (ThrowCode); an input of one piece or less
// is one call with the algorithm as given.
uint64_t StreamCipher(const CipherJob& job, const ReadPiece& read,
                      const WritePiece& write,
                      std::size_t pieceSize = kCipherPiece);

}  // namespace pyx

#endif  // PYX_CIPHER_STREAM_H_
