/*
 * Runs a cipher job through the library piece by piece, joined so that the cuts do not show in the
 * output. ShapeOf reads the mode, block size and padding from the algorithm's text. StreamCipher
 * then keeps two buffers, the piece at hand and the one read ahead, because only the look-ahead
 * tells whether a piece is the last. RunPiece makes the library call, passes the result to the
 * caller's writer and keeps its tail, from which StreamCipher works out the next piece's IV.
 */
#include "data/cipher_stream.h"

#include <wendrelPyx.h>

#include <cstring>
#include <limits>
#include <vector>

#include "base/ascii.h"
#include "cli/failure.h"
#include "library/library.h"

namespace pyx {
namespace {

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         s.substr(s.size() - suffix.size()) == suffix;
}

// The text without a trailing padding name and the separators before it.
std::string_view WithoutPadding(std::string_view text, bool* hadNoPadding) {
  // Lowering ASCII letters keeps the length, so a suffix found in `lower` can be cut from `text`
  // by size and the caller's letter case survives.
  const std::string lower = wendrel::base::AsciiLower(text);
  *hadNoPadding = false;
  for (std::string_view padding :
       {"nopadding", "pkcs5padding", "pkcs7padding", "pkcs5", "pkcs7"}) {
    if (EndsWith(lower, padding)) {
      *hadNoPadding = padding == "nopadding";
      text.remove_suffix(padding.size());
      // Separators go only after a padding name was cut: "SEED/CBC/PKCS5Padding" becomes
      // "SEED/CBC".
      while (!text.empty() && (text.back() == '-' || text.back() == '_' ||
                               text.back() == '/' || text.back() == ' ')) {
        text.remove_suffix(1);
      }
      break;
    }
  }
  return text;
}

// The library counts in int32_t. A size above 2147483647 is refused here, since the cast would
// otherwise change its value.
int32_t Length(std::size_t n) {
  if (n > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
    UsageError("a piece is too long for the library");
  }
  return static_cast<int32_t>(n);
}

// One library call; the result handed to `write`.
void RunPiece(const CipherJob& job, const std::string& algorithm,
              const std::string& iv, std::string_view data,
              const WritePiece& write, std::string* lastOut) {
  const auto* k = reinterpret_cast<const unsigned char*>(job.key.data());
  const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
  const auto* d = reinterpret_cast<const unsigned char*>(data.data());
  unsigned char* result = nullptr;
  int32_t resultLength = 0;
  const int32_t keyLength = Length(job.key.size());
  const int32_t ivLength = Length(iv.size());
  const int32_t dataLength = Length(data.size());
  const int32_t rc =
      job.encrypt
          ? SymmetricEncrypt(algorithm.c_str(), k, keyLength,
                             iv.empty() ? nullptr : v, ivLength, d, dataLength,
                             &result, &resultLength)
          : SymmetricDecrypt(algorithm.c_str(), k, keyLength,
                             iv.empty() ? nullptr : v, ivLength, d, dataLength,
                             &result, &resultLength);
  // Takes hold of the result before rc is tested, so that the throw below does not lose it.
  LibBytes owned(result);
  if (rc != 0) {
    ThrowCode(job.encrypt ? "encryption failed" : "decryption failed", rc);
  }
  const std::string_view out(reinterpret_cast<const char*>(owned.get()),
                             static_cast<std::size_t>(resultLength));
  // `out` points into `owned`, which ends with this function: the writer must use or copy the
  // bytes during the call.
  write(out);
  if (lastOut != nullptr) {
    // 16 bytes cover both block sizes; with 8-byte blocks StreamCipher takes the last 8 of them.
    lastOut->assign(out.size() >= 16 ? out.substr(out.size() - 16) : out);
  }
}

// The result has the length of `a`; bytes of `a` beyond the end of `b` stay as they are.
std::string Xor(std::string_view a, std::string_view b) {
  std::string out(a);
  for (std::size_t i = 0; i < out.size() && i < b.size(); ++i) {
    out[i] = static_cast<char>(out[i] ^ b[i]);
  }
  return out;
}

}  // namespace

CipherShape ShapeOf(std::string_view algorithm) {
  CipherShape shape;
  bool hadNoPadding = false;
  const std::string_view base = WithoutPadding(algorithm, &hadNoPadding);
  const std::string lower = wendrel::base::AsciiLower(base);
  using Mode = CipherShape::Mode;
  // The mode counts only at the end of the text, once the padding is off. A text ending otherwise
  // stays kUnknown, which StreamCipher accepts only for input shorter than a piece.
  if (EndsWith(lower, "ecb")) {
    shape.mode = Mode::kEcb;
  } else if (EndsWith(lower, "cbc")) {
    shape.mode = Mode::kCbc;
  } else if (EndsWith(lower, "ofb")) {
    shape.mode = Mode::kOfb;
  } else if (EndsWith(lower, "cfb")) {
    shape.mode = Mode::kCfb;
  }
  const bool des = lower.find("des") != std::string::npos;
  shape.blockSize = des ? 8 : 16;
  const bool pads = shape.mode == Mode::kEcb || shape.mode == Mode::kCbc;
  // "AES/CBC" and "AES/CBC/PKCS5Padding" both give "AES/CBC/NoPadding"; without this the library
  // would add padding in the middle of the stream.
  shape.pieceAlgorithm = pads && !hadNoPadding
                             ? std::string(base) + "/NoPadding"
                             : std::string(algorithm);
  return shape;
}

uint64_t StreamCipher(const CipherJob& job, const ReadPiece& read,
                      const WritePiece& write, std::size_t pieceSize) {
  const CipherShape shape = ShapeOf(job.algorithm);
  // Whole blocks of both block sizes in every piece but the last.
  pieceSize -= pieceSize % 16;
  if (pieceSize == 0) {
    pieceSize = 16;
  }
  std::vector<char> current(pieceSize);
  std::vector<char> next(pieceSize);
  // A count below pieceSize is taken as the end of the input, so `read` must fill the buffer
  // whenever more is to come.
  std::size_t currentSize = read(current.data(), pieceSize);
  uint64_t total = 0;
  const WritePiece counted = [&](std::string_view bytes) {
    total += bytes.size();
    write(bytes);
  };
  std::string iv = job.iv;
  const bool chained = shape.mode != CipherShape::Mode::kEcb;
  const bool pads = shape.mode == CipherShape::Mode::kEcb ||
                    shape.mode == CipherShape::Mode::kCbc;
  // A first read that falls short proves that the whole input fits one call, where the mode does
  // not matter. A full one may need an IV for a second piece, and that cannot be worked out
  // without the mode.
  if (chained && shape.mode == CipherShape::Mode::kUnknown &&
      currentSize == pieceSize) {
    UsageError("the mode of \"" + job.algorithm +
               "\" is not known, so the input cannot be cut into pieces");
  }
  // With 4 MiB pieces, 10 MiB runs as 4, 4 and 2, the first two with pieceAlgorithm and the third
  // with the algorithm as given. Empty input still makes one call, as the last piece.
  for (;;) {
    std::size_t nextSize = 0;
    if (currentSize == pieceSize) {
      nextSize = read(next.data(), pieceSize);
    }
    // Zero means that the current piece was short or that nothing follows a full one. An input of
    // exactly 8 MiB thus ends with its second piece, not with an empty third.
    const bool last = nextSize == 0;
    // A padded ciphertext whose last piece would be the padding block alone
    // (a plaintext of whole pieces): that block deciphers to nothing, which
    // is refused, so the block before it goes along.
    if (!last && !job.encrypt && pads && nextSize <= shape.blockSize) {
      // With 4 MiB pieces and 16-byte blocks, a ciphertext of 4194320 bytes leaves 16 for the
      // second read. One block moves over, so the pieces become 4194288 and 32 bytes. This must
      // come before `in` is formed, so that the IV below is taken from the shortened piece.
      const std::size_t b = shape.blockSize;
      std::memmove(next.data() + b, next.data(), nextSize);
      std::memcpy(next.data(), current.data() + currentSize - b, b);
      nextSize += b;
      currentSize -= b;
    }
    const std::string_view in(current.data(), currentSize);
    std::string lastOut;
    RunPiece(job, last ? job.algorithm : shape.pieceAlgorithm, iv, in, counted,
             &lastOut);
    // Leaves before the tails are cut: the last piece may be shorter than a block, and in.size() -
    // b would then wrap round.
    if (last) {
      break;
    }
    if (chained) {
      // The feedback register after this piece: the last ciphertext block
      // in CBC and CFB; in OFB the last keystream block, which is that
      // block XOR the plaintext under it.
      const std::size_t b = shape.blockSize;
      const std::string_view lastIn = in.substr(in.size() - b);
      const std::string_view outTail =
          std::string_view(lastOut).substr(lastOut.size() - b);
      // The ciphertext is the output when enciphering and the input when deciphering. The XOR for
      // OFB needs no such choice, as it gives the keystream in both directions.
      const std::string_view cipherTail = job.encrypt ? outTail : lastIn;
      iv = shape.mode == CipherShape::Mode::kOfb ? Xor(outTail, lastIn)
                                                 : std::string(cipherTail);
    }
    // `in` and lastIn view `current`, so the swap has to follow the IV step, which copies what it
    // needs into `iv`.
    current.swap(next);
    currentSize = nextSize;
  }
  return total;
}

}  // namespace pyx
