// Signs one large text through the library and the reference Engine, in a
// process of its own, with both code pages UTF-8, and prints the process's
// peak resident memory:
//   bench_large_input_probe KEY_FOLDER OPERATION CONTENT MIB
// OPERATION is "text" (GenerateDigitalSignature) or "pkcs7"
// (GeneratePKCS7Signature); CONTENT is "ascii" or "korean" (UTF-8 Hangul).
// Prints "baseline_kib=N input_kib=I peak_kib=M code=C" and exits 0 when the
// library answered (code 0 or a refusal), 1 when the probe could not run.
// The baseline is taken before the text exists; the peak includes the text.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "key_material.h"
#include "korean_text.h"
#include "library_copy.h"
#include "peak_memory.h"

int main(int argc, char** argv) {
  using namespace wendrel::bench;
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s KEY_FOLDER text|pkcs7 ascii|korean MIB\n",
                 argv[0]);
    return 1;
  }
  const std::string operation = argv[2];
  const std::string content = argv[3];
  const size_t size = static_cast<size_t>(std::atoll(argv[4])) << 20;
  if ((operation != "text" && operation != "pkcs7") ||
      (content != "ascii" && content != "korean") || size == 0) {
    std::fprintf(stderr, "bad arguments\n");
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
  const LibraryApi& api = library->api();
  if (api.SetCharset("UTF-8", "UTF-8") != 0) {
    std::fprintf(stderr, "SetCharset failed\n");
    return 1;
  }
  std::optional<int64_t> baseline = PeakResidentKiB();
  std::string text = content == "ascii" ? std::string(size, 'a')
                                        : KoreanText(CodePage::kUtf8, size);
  char* result = operation == "text"
                     ? api.GenerateDigitalSignature("SHA256withRSA",
                                                    text.c_str())
                     : api.GeneratePKCS7Signature(text.c_str());
  std::optional<int64_t> peak = PeakResidentKiB();
  const int code = api.GetLastErrorCode();
  api.MEMFree(result);
  if (!baseline || !peak) {
    std::fprintf(stderr, "cannot read /proc/self/status\n");
    return 1;
  }
  std::printf("baseline_kib=%" PRId64 " input_kib=%zu peak_kib=%" PRId64
              " code=%d\n",
              *baseline, text.size() >> 10, *peak, code);
  return 0;
}
