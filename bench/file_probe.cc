// Signs one file through the library and the reference Engine in a process
// of its own and prints the process's peak resident memory before and after:
//   bench_file_probe KEY_FOLDER FILE
// prints "baseline_kib=N peak_kib=M" and exits 0, or exits 1 with the reason
// on standard error. The benchmark that starts it has megabytes of its own
// in use; a fresh process counts only what signing the file takes.
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>

#include "key_material.h"
#include "library_copy.h"
#include "peak_memory.h"

int main(int argc, char** argv) {
  using namespace wendrel::bench;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s KEY_FOLDER FILE\n", argv[0]);
    return 1;
  }
  KeyMaterial material;
  std::string error;
  if (!ReadKeyMaterial(argv[1], &material)) {
    std::fprintf(stderr, "no key material in %s\n", argv[1]);
    return 1;
  }
  std::unique_ptr<LibraryCopy> library = LibraryCopy::Open(
      WENDREL_BENCH_REFERENCE_ENGINE, WENDREL_BENCH_INSTANT_DIALOG, &error);
  if (library == nullptr ||
      !library->LoadCert(material.certBase64, material.keyBase64, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::optional<int64_t> baseline = PeakResidentKiB();
  char* signature = library->api().GenerateDigitalSignatureFile(
      "SHA256withRSA", "TRUE", argv[2], nullptr);
  std::optional<int64_t> peak = PeakResidentKiB();
  if (signature == nullptr) {
    std::fprintf(stderr, "GenerateDigitalSignatureFile failed with %d\n",
                 library->api().GetLastErrorCode());
    return 1;
  }
  library->api().MEMFree(signature);
  if (!baseline || !peak) {
    std::fprintf(stderr, "cannot read /proc/self/status\n");
    return 1;
  }
  std::printf("baseline_kib=%" PRId64 " peak_kib=%" PRId64 "\n", *baseline,
              *peak);
  return 0;
}
