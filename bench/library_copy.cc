/*
 * Lays out a private folder with the library and its two companions, loads the library from there
 * and fills a table of function pointers that the benchmarks call through. Open does this in a
 * fixed order: copy the files, load, resolve every export, initialise, then take a handle on the
 * Engine. LoadCert and EngineSymbol build on an opened copy. The destructor undoes the steps, also
 * for a copy that Open gave up halfway.
 */
#include "library_copy.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <type_traits>

namespace wendrel::bench {

std::unique_ptr<LibraryCopy> LibraryCopy::Open(const std::string& engineFile,
                                               const std::string& dialogFile,
                                               std::string* error) {
  // The constructor is private, so make_unique cannot reach it. From here on each early return
  // lets the destructor release what has been set up so far.
  std::unique_ptr<LibraryCopy> copy(new LibraryCopy());
  if (copy->folder().empty()) {
    *error = "no temporary folder";
    return nullptr;
  }
  const std::string library = copy->folder_ / "libwendrelPyx.so";
  const std::string engine = copy->folder_ / "QorModule64.dll";
  // Another build of the library can be measured against the same
  // companions and references.
  const char* source = std::getenv("WENDREL_BENCH_LIBRARY");
  // An empty variable counts as unset.
  if (source == nullptr || source[0] == '\0') {
    source = WENDREL_BENCH_LIBRARY;
  }
  // Fresh files matter: the loader recognises a file it has already loaded and would hand back the
  // same instance, with shared state, for a second copy.
  if (!CopyFile(source, library) || !CopyFile(engineFile, engine) ||
      !CopyFile(dialogFile, copy->folder_ / "TavloDialog64.dll")) {
    *error = "cannot lay out the library folder";
    return nullptr;
  }
  // RTLD_NOW makes an unresolved function fail here and not in the middle of a measurement;
  // RTLD_LOCAL keeps the exports of several copies from binding to each other.
  copy->library_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (copy->library_ == nullptr) {
    *error = dlerror();
    return nullptr;
  }
  bool complete = true;
  // Takes the target type from the member itself, so each pointer gets the signature declared in
  // LibraryApi. One missing name leaves complete false for good, and Initialize is then not
  // called.
  auto resolve = [&](auto& member, const char* name) {
    member = reinterpret_cast<std::remove_reference_t<decltype(member)>>(
        dlsym(copy->library_, name));
    complete = complete && member != nullptr;
  };
  LibraryApi& api = copy->api_;
  resolve(api.Initialize, "Initialize");
  resolve(api.Destroy, "Destroy");
  resolve(api.MEMFree, "MEMFree");
  resolve(api.GetLastErrorCode, "GetLastErrorCode");
  resolve(api.SetCharset, "SetCharset");
  resolve(api.LoadUserKeyCert, "LoadUserKeyCert");
  resolve(api.GenerateDigitalSignature, "GenerateDigitalSignature");
  resolve(api.VerifyDigitalSignature, "VerifyDigitalSignature");
  resolve(api.SymmetricEncrypt, "SymmetricEncrypt");
  resolve(api.SymmetricDecrypt, "SymmetricDecrypt");
  resolve(api.GenerateDigitalSignatureFile, "GenerateDigitalSignatureFile");
  resolve(api.GeneratePKCS7Signature, "GeneratePKCS7Signature");
  resolve(api.ValidateCertificate, "ValidateCertificate");
  if (!complete) {
    *error = "the library lacks an export";
    return nullptr;
  }
  if (uint32_t code = api.Initialize(); code != 0) {
    *error = "Initialize failed with " + std::to_string(code);
    return nullptr;
  }
  // The library has loaded the Engine copy; this only takes a reference.
  copy->engine_ = dlopen(engine.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  return copy;
}

// Destroy has to run while the library's code is still mapped, so it comes before dlclose. The
// Engine handle goes next, and folder_, being a member, is destroyed after this body, once both
// handles are closed.
LibraryCopy::~LibraryCopy() {
  if (library_ != nullptr) {
    if (api_.Destroy != nullptr) {
      api_.Destroy();
    }
    dlclose(library_);
  }
  if (engine_ != nullptr) {
    dlclose(engine_);
  }
}

void* LibraryCopy::EngineSymbol(const char* name) const {
  // The handle is null when the Engine copy was not already loaded at the end of Open, which does
  // not make Open fail.
  return engine_ != nullptr ? dlsym(engine_, name) : nullptr;
}

bool LibraryCopy::LoadCert(const std::string& certBase64,
                           const std::string& keyBase64, std::string* error) {
  // A plain key: the Engine asks for no password, the library for one.
  char* id = api_.LoadUserKeyCert(certBase64.c_str(), keyBase64.c_str(), "", "",
                                  "unused");
  if (id == nullptr) {
    *error = "LoadUserKeyCert failed with " +
             std::to_string(api_.GetLastErrorCode());
    return false;
  }
  // The returned text serves just as the sign of success, so it goes back to the library's own
  // MEMFree at once.
  api_.MEMFree(id);
  return true;
}

}  // namespace wendrel::bench
