// The vector kernels of the Base64 coder: each handles whole blocks of
// groups and leaves the rest (the last bytes, padding, blanks, a bad
// character) to the scalar code. Built with function-level target
// attributes, so the objects run anywhere and a kernel is only called on a
// processor that has its instructions.
#ifndef WENDREL_BASE_BASE64_KERNELS_H_
#define WENDREL_BASE_BASE64_KERNELS_H_

#include <cstddef>

namespace wendrel::base::internal {

struct Base64Kernels {
  // Bytes a block encodes (3 per group) and characters it decodes.
  std::size_t encodeBlock;
  std::size_t decodeBlock;
  // Bytes a forward encoding block reads from its start (at least
  // encodeBlock): the kernel only runs a block that much input holds.
  std::size_t encodeReach;
  // Encodes whole blocks from the start while `size` bytes hold them (see
  // encodeReach): the bytes consumed, a multiple of encodeBlock.
  std::size_t (*encode)(const unsigned char* in, std::size_t size, char* out);
  // Encodes `blocks` whole blocks at the start of `buffer` in place, the
  // last block first. The buffer holds at least the text of those blocks.
  void (*encodeInPlace)(unsigned char* buffer, std::size_t blocks);
  // Decodes whole blocks of alphabet characters from the start and stops
  // before the first block holding anything else: the characters consumed,
  // a multiple of decodeBlock; 3 bytes written for every 4 of them, none
  // past them, and none at or after a character not yet read.
  std::size_t (*decode)(const unsigned char* in, std::size_t size,
                        unsigned char* out);
};

// Null when the build has no such path (not x86).
const Base64Kernels* Ssse3Kernels();
const Base64Kernels* Avx2Kernels();
const Base64Kernels* Avx512VbmiKernels();

// Whether the processor and its system run them.
bool HasSsse3();
bool HasAvx2();
bool HasAvx512Vbmi();

}  // namespace wendrel::base::internal

#endif  // WENDREL_BASE_BASE64_KERNELS_H_
