// Result buffers: what the exports hand to the caller, released with MEMFree.
#ifndef WENDREL_COMMON_RESULT_H_
#define WENDREL_COMMON_RESULT_H_

#include <cstddef>
#include <memory>
#include <string_view>

namespace wendrel {

struct ResultDeleter {
  // False for a text the library only refers to (an Engine's answer, which
  // the Engine keeps until its next call): never released here.
  bool owned = true;
  void operator()(void* buffer) const noexcept;
};
// A result buffer still owned by the library (released on every early exit).
using ResultPtr = std::unique_ptr<char, ResultDeleter>;
using ByteResultPtr = std::unique_ptr<unsigned char, ResultDeleter>;

// Refers to a text owned elsewhere, without a copy; null for an empty text.
// Never handed to the caller as it is: ExportText copies it.
ResultPtr LentText(const char* text);

// A new NUL-terminated copy of text; null for a null or empty text (an empty
// result is handed out as null) and when allocation fails.
char* CopyResult(const char* text);
char* CopyResult(std::string_view text);
// A new buffer of exactly size bytes, no terminator; null when size is 0 or
// allocation fails.
unsigned char* CopyBytes(const void* data, size_t size);
// A new uninitialised buffer of size bytes for the caller to fill; null when
// size is 0 or allocation fails.
unsigned char* AllocateBytes(size_t size);
// Releases what the functions above return.
void ReleaseResult(void* buffer) noexcept;

}  // namespace wendrel

#endif  // WENDREL_COMMON_RESULT_H_
