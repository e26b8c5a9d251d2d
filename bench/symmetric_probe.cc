// Encrypts one large buffer with AES-128-CBC through the library and the
// reference Engine, in a process of its own, and prints how far the call
// raised the process's peak resident memory:
//   bench_symmetric_probe MIB
// Prints "before_kib=B peak_kib=P input_kib=I" and exits 0, or 1 when the
// probe could not run. B is the peak once the input exists and the cipher
// has run once on a few bytes (providers loaded); P the peak after the call,
// the result buffer included.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "library_copy.h"
#include "peak_memory.h"

int main(int argc, char** argv) {
  using namespace wendrel::bench;
  const size_t size =
      argc == 2 ? static_cast<size_t>(std::atoll(argv[1])) << 20 : 0;
  if (size == 0) {
    std::fprintf(stderr, "usage: %s MIB\n", argv[0]);
    return 1;
  }
  std::string error;
  std::unique_ptr<LibraryCopy> library = LibraryCopy::Open(
      WENDREL_BENCH_REFERENCE_ENGINE, WENDREL_BENCH_INSTANT_DIALOG, &error);
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const LibraryApi& api = library->api();
  const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8,
                                 9, 10, 11, 12, 13, 14, 15, 16};
  const unsigned char iv[16] = {};
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    data[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  }
  auto encrypt = [&](size_t n, unsigned char** out, int32_t* outLength) {
    return api.SymmetricEncrypt(
        "AES-128-CBC", key, 16, iv, 16,
        reinterpret_cast<const unsigned char*>(data.data()),
        static_cast<int32_t>(n), out, outLength);
  };
  unsigned char* out = nullptr;
  int32_t outLength = 0;
  if (encrypt(64, &out, &outLength) != 0) {
    std::fprintf(stderr, "SymmetricEncrypt failed\n");
    return 1;
  }
  api.MEMFree(out);
  std::optional<int64_t> before = PeakResidentKiB();
  if (encrypt(size, &out, &outLength) != 0) {
    std::fprintf(stderr, "SymmetricEncrypt failed\n");
    return 1;
  }
  std::optional<int64_t> peak = PeakResidentKiB();
  api.MEMFree(out);
  if (!before || !peak) {
    std::fprintf(stderr, "cannot read /proc/self/status\n");
    return 1;
  }
  std::printf("before_kib=%" PRId64 " peak_kib=%" PRId64 " input_kib=%zu\n",
              *before, *peak, size >> 10);
  return 0;
}
