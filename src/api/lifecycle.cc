// Exports of the library frame: lifecycle, errors, result buffers, charset.
#include "bridge/charset.h"
#include "common/error.h"
#include "common/export_frame.h"
#include "common/globals.h"
#include "root/library.h"
#include "wendrelPyx.h"

extern "C" {

uint32_t Initialize(void) {
  return static_cast<uint32_t>(
      wendrel::ExportCode([] { return wendrel::InitializeLibrary(); }));
}

void Destroy(void) {
  try {
    wendrel::DestroyLibrary();
  } catch (...) {
    // Nothing may unwind into the caller; what was deleted stays deleted.
  }
}

void MEMFree(void* buffer) { wendrel::ReleaseResult(buffer); }

int32_t GetLastErrorCode(void) {
  wendrel::Error* registry = wendrel::Globals().error;
  return registry != nullptr ? registry->lastError : wendrel::kNoErrorRegistry;
}

char* GetLastErrorMsg(void) {
  try {
    wendrel::Error* registry = wendrel::Globals().error;
    return registry != nullptr
               ? wendrel::CopyResult(registry->GetMessage())
               : wendrel::CopyResult(wendrel::kNoRegistryMessage);
  } catch (...) {
    return nullptr;
  }
}

uint32_t SetCharset(const char* inCharset, const char* outCharset) {
  return static_cast<uint32_t>(wendrel::ExportCode(
      [&] { return wendrel::SetCharset(inCharset, outCharset); }));
}

}  // extern "C"
