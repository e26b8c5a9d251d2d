// A file's bytes mapped into memory read-only instead of read into the
// heap, with a NUL after the last byte, so that a large file reaches the
// library as one text without a copy. Platform sides in
// posix_mapped_input.cc and win32_mapped_input.cc.
#ifndef PYX_MAPPED_INPUT_H_
#define PYX_MAPPED_INPUT_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pyx {

class MappedInput {
 public:
  // The file mapped, or null when it is not one that is mapped (a pipe, a
  // device, an empty file; on Windows also one whose size is a whole number
  // of pages, which leaves no room for the NUL): the caller reads it then.
  // A local Failure naming the file when it cannot be opened or mapped.
  static std::unique_ptr<MappedInput> Map(const std::string& path);

  MappedInput(const MappedInput&) = delete;
  MappedInput& operator=(const MappedInput&) = delete;
  ~MappedInput();

  // The file's bytes; bytes().data()[bytes().size()] is a NUL.
  std::string_view bytes() const { return {base_, size_}; }

 private:
  MappedInput(const char* base, std::size_t size, std::size_t length)
      : base_(base), size_(size), length_(length) {}

  const char* base_;
  std::size_t size_;
  // What was mapped or reserved, for releasing it.
  std::size_t length_;
};

}  // namespace pyx

#endif  // PYX_MAPPED_INPUT_H_
