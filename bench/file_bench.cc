// GenerateDigitalSignatureFile through the library and the reference Engine
// on a 1 GiB file against SHA-256 of the same file read in 64 KiB pieces,
// and the peak memory of a process that signs it. The file is sparse, so
// making it costs no disk; reading it still hands every byte to the digest.
// WENDREL_BENCH_FILE_MIB sets another size for a quicker run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_area.h"
#include "key_material.h"
#include "library_copy.h"

namespace wendrel::bench {
namespace {

// In KiB, the unit the probe prints, so the two can be divided directly.
constexpr double kPeakLimitKiB = 32 * 1024;

// What the benchmarks and figures share, kept alive through gSetup until the end actions run.
// Members are destroyed in reverse order, so the library copy goes before the key material and the
// folder.
struct Setup {
  TempFolder folder;
  KeyMaterial material;
  std::unique_ptr<LibraryCopy> library;
  std::string path;
  int64_t size = 0;
  int64_t baselineKiB = 0;
  int64_t peakKiB = 0;
};

// The variable counts MiB, and the shift turns it into bytes: 256 becomes 268435456. Text that is
// not a number parses as 0 and, like a negative value, falls back to 1024.
int64_t FileSize() {
  const char* mib = std::getenv("WENDREL_BENCH_FILE_MIB");
  int64_t size = mib != nullptr ? std::atoll(mib) : 1024;
  return (size > 0 ? size : 1024) << 20;
}

bool MakeSparseFile(const std::string& path, int64_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  // A written first piece, so that the digest does not start on a hole.
  std::string head(65536, '\0');
  for (size_t i = 0; i < head.size(); ++i) {
    head[i] = static_cast<char>(i * 7 + 1);
  }
  // A short write counts as failure. The size is at least 1 MiB, so ftruncate extends the file
  // past the 64 KiB head and never cuts into it.
  bool ok = write(fd, head.data(), head.size()) ==
                static_cast<ssize_t>(head.size()) &&
            ftruncate(fd, size) == 0;
  // close comes first in the condition so that the descriptor is released even when writing
  // failed.
  return close(fd) == 0 && ok;
}

bool RawDigest(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  std::vector<unsigned char> buffer(65536);
  while (ok) {
    ssize_t got = read(fd, buffer.data(), buffer.size());
    // Zero is the end of the file and leaves ok true; a negative result is a read error and makes
    // the digest fail.
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = EVP_DigestUpdate(ctx, buffer.data(), static_cast<size_t>(got)) == 1;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ok = ok && EVP_DigestFinal_ex(ctx, digest, &length) == 1;
  EVP_MD_CTX_free(ctx);
  close(fd);
  return ok;
}

// Opening, reading and closing the file all fall inside the timed loop, as the library call also
// starts from a path. An error skips the benchmark, its timing is not kept, and the figure then
// reports that it did not run.
void Raw(benchmark::State& state, const Setup* setup) {
  for (auto _ : state) {
    if (!RawDigest(setup->path)) {
      state.SkipWithError("cannot digest the file");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * setup->size);
}

void Library(benchmark::State& state, const Setup* setup) {
  const LibraryApi& api = setup->library->api();
  for (auto _ : state) {
    char* signature = api.GenerateDigitalSignatureFile(
        "SHA256withRSA", "TRUE", setup->path.c_str(), nullptr);
    if (signature == nullptr) {
      state.SkipWithError("GenerateDigitalSignatureFile failed");
      break;
    }
    // The signature belongs to the caller and goes back through the library's own release
    // function, within the timed part.
    api.MEMFree(signature);
  }
  state.SetBytesProcessed(state.iterations() * setup->size);
}

// Runs the probe on the file and reads its two figures.
bool MeasurePeak(Setup& setup, std::string* error) {
  int out[2];
  if (pipe(out) != 0) {
    *error = "pipe failed";
    return false;
  }
  // The strings are built before fork, so the child has nothing to allocate and goes straight to
  // dup2, close and execv.
  std::string probe = WENDREL_BENCH_FILE_PROBE;
  std::string keys = setup.folder.path();
  char* argv[] = {probe.data(), keys.data(), setup.path.data(), nullptr};
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execv(argv[0], argv);
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied from the
    // parent, and the non-zero status is caught below.
    _exit(127);
  }
  // The parent must drop its write end, or the read loop would never see the end of the pipe.
  close(out[1]);
  std::string text;
  std::array<char, 256> buffer;
  ssize_t got;
  // Draining the pipe before waitpid means the child cannot block on a full pipe while the parent
  // waits. If fork failed, no writer is left, the loop ends at once and the check on child reports
  // it.
  while ((got = read(out[0], buffer.data(), buffer.size())) > 0) {
    text.append(buffer.data(), static_cast<size_t>(got));
  }
  close(out[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    *error = "the memory probe failed";
    return false;
  }
  long long baseline = 0;
  long long peak = 0;
  if (std::sscanf(text.c_str(), "baseline_kib=%lld peak_kib=%lld", &baseline,
                  &peak) != 2) {
    *error = "the memory probe printed no figures";
    return false;
  }
  setup.baselineKiB = baseline;
  setup.peakKiB = peak;
  return true;
}

// Made by RegisterArea, released by its AtEnd action.
std::unique_ptr<Setup> gSetup;

}  // namespace

bool RegisterArea(std::vector<Figure>* figures, std::string* error) {
  gSetup = std::make_unique<Setup>();
  // Registered before any step that can fail, because main also runs the end actions when setup
  // returns false.
  AtEnd([] { gSetup.reset(); });
  Setup& setup = *gSetup;
  setup.size = FileSize();
  setup.path = setup.folder / "big.bin";
  // The keys and the file must exist before MeasurePeak, whose probe process reads both from the
  // folder.
  if (!MakeKeyMaterial(WENDREL_BENCH_KEYGEN, setup.folder.path(),
                       &setup.material, error)) {
    return false;
  }
  if (!MakeSparseFile(setup.path, setup.size)) {
    *error = "cannot make the file " + setup.path;
    return false;
  }
  setup.library = LibraryCopy::Open(WENDREL_BENCH_REFERENCE_ENGINE,
                                    WENDREL_BENCH_INSTANT_DIALOG, error);
  // The order matters: the null check guards LoadCert, and the probe starts only once the
  // certificate has loaded here.
  if (setup.library == nullptr ||
      !setup.library->LoadCert(setup.material.certBase64,
                               setup.material.keyBase64, error) ||
      !MeasurePeak(setup, error)) {
    return false;
  }
  const std::string sizeName = std::to_string(setup.size >> 20) + " MiB";
  benchmark::RegisterBenchmark(
      "file/library/GenerateDigitalSignatureFile",
      [](benchmark::State& s) { Library(s, gSetup.get()); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("file/raw/SHA-256", [](benchmark::State& s) {
    Raw(s, gSetup.get());
  })->Unit(benchmark::kMillisecond);
  figures->push_back(
      RateFigure("GenerateDigitalSignatureFile RSA-2048 SHA-256, " + sizeName +
                     " file, reference Engine",
                 "file/library/GenerateDigitalSignatureFile",
                 "file/raw/SHA-256", 0.8, static_cast<double>(setup.size)));
  // Built by hand because its numbers come from the probe, not from Timings, so it is judged even
  // when the benchmarks are filtered out. A peak of 20480 KiB gives a ratio of 0.625 and shows as
  // 20.0 MiB; exactly 32 MiB misses the target.
  figures->push_back(
      {"Peak memory of a process signing the " + sizeName + " file", "< 32 MiB",
       [peak = setup.peakKiB, baseline = setup.baselineKiB](
           const Timings&) -> std::optional<Outcome> {
         Outcome outcome;
         outcome.ratio = static_cast<double>(peak) / kPeakLimitKiB;
         outcome.met = outcome.ratio < 1;
         char text[96];
         std::snprintf(text, sizeof text,
                       "%.1f MiB peak (%.1f MiB before the call)",
                       static_cast<double>(peak) / 1024,
                       static_cast<double>(baseline) / 1024);
         outcome.measured = text;
         return outcome;
       }});
  return true;
}

}  // namespace wendrel::bench
