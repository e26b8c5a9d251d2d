// A copy of the library in a folder of its own, with the chosen Engine and
// Dialog files beside it under the names the library looks for, dlopened
// and initialised: several copies in one process are independent libraries,
// each with its own Engine. The library file is the one this build made, or
// the one $WENDREL_BENCH_LIBRARY names.
#ifndef WENDREL_BENCH_LIBRARY_COPY_H_
#define WENDREL_BENCH_LIBRARY_COPY_H_

#include <memory>
#include <string>

#include "temp_folder.h"
#include "wendrelPyx.h"

namespace wendrel::bench {

// The exports the benchmarks call.
struct LibraryApi {
  decltype(&::Initialize) Initialize;
  decltype(&::Destroy) Destroy;
  decltype(&::MEMFree) MEMFree;
  decltype(&::GetLastErrorCode) GetLastErrorCode;
  decltype(&::SetCharset) SetCharset;
  decltype(&::LoadUserKeyCert) LoadUserKeyCert;
  decltype(&::GenerateDigitalSignature) GenerateDigitalSignature;
  decltype(&::VerifyDigitalSignature) VerifyDigitalSignature;
  decltype(&::SymmetricEncrypt) SymmetricEncrypt;
  decltype(&::SymmetricDecrypt) SymmetricDecrypt;
  decltype(&::GenerateDigitalSignatureFile) GenerateDigitalSignatureFile;
  decltype(&::GeneratePKCS7Signature) GeneratePKCS7Signature;
  decltype(&::ValidateCertificate) ValidateCertificate;
};

class LibraryCopy {
 public:
  // Lays out the folder, loads the copy and calls Initialize. Null, with the
  // reason in *error, when any step fails.
  static std::unique_ptr<LibraryCopy> Open(const std::string& engineFile,
                                           const std::string& dialogFile,
                                           std::string* error);
  // Destroy, then unloads the copy and removes its folder.
  ~LibraryCopy();
  LibraryCopy(const LibraryCopy&) = delete;
  LibraryCopy& operator=(const LibraryCopy&) = delete;

  // A symbol of the Engine copy that the library loaded; null when absent.
  void* EngineSymbol(const char* name) const;
  // Loads the certificate and key (Base64 DER texts); false with the code in
  // *error when the library refuses them.
  bool LoadCert(const std::string& certBase64, const std::string& keyBase64,
                std::string* error);

  const LibraryApi& api() const { return api_; }
  const std::string& folder() const { return folder_.path(); }

 private:
  LibraryCopy() = default;

  TempFolder folder_;
  void* library_ = nullptr;
  void* engine_ = nullptr;
  LibraryApi api_{};
};

}  // namespace wendrel::bench

#endif  // WENDREL_BENCH_LIBRARY_COPY_H_
