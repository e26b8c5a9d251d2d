// Exports of symmetric encryption with a caller's key.
#include "sign/symmetric.h"

#include <cstdint>

#include "common/export_frame.h"
#include "common/globals.h"
#include "sign/symmetric_rules.h"
#include "wendrelPyx.h"

namespace {

// Both exports make the same checks in the same order and differ only in
// the operation.
int32_t RunSymmetricExport(const wendrel::SymmetricOperation& operation,
                           const wendrel::SymmetricArguments& arguments,
                           unsigned char** out, int32_t* outLength) {
  // What the lambda returns becomes both the stored last error and the export's return value. An
  // exception from any step inside ends as 9999 instead of reaching the caller.
  return wendrel::ExportCode([&]() -> int32_t {
    // The first failing check decides the code: a call with bad arguments and no bridge reports
    // the argument's code, not 1001. The lengths are looked at only once the arguments have
    // passed.
    int32_t code = wendrel::CheckSymmetricArguments(operation.direction,
                                                    arguments, out, outLength);
    if (code != wendrel::kSuccess) {
      return code;
    }
    code = wendrel::CheckSymmetricLengths(
        arguments.algorithm, arguments.keyLength, arguments.ivLength);
    if (code != wendrel::kSuccess) {
      return code;
    }
    // The pointer is tested before it is dereferenced for RunSymmetric, whose code is then
    // returned unchanged.
    wendrel::qorModule* bridge = wendrel::Globals().bridge;
    if (bridge == nullptr) {
      return wendrel::kNoEngineBridge;
    }
    return wendrel::RunSymmetric(*bridge, operation, arguments, out, outLength);
  });
}

}  // namespace

extern "C" {

int32_t SymmetricEncrypt(const char* algorithm, const unsigned char* key,
                         int32_t keyLength, const unsigned char* iv,
                         int32_t ivLength, const unsigned char* data,
                         int32_t dataLength, unsigned char** out,
                         int32_t* outLength) {
  // The braces fill SymmetricArguments by position. Key, iv and data arrive as pointer-and-length
  // pairs of the same types, so two swapped pairs would still compile.
  return RunSymmetricExport(
      wendrel::kSymmetricEncryption,
      {algorithm, key, keyLength, iv, ivLength, data, dataLength}, out,
      outLength);
}

int32_t SymmetricDecrypt(const char* algorithm, const unsigned char* key,
                         int32_t keyLength, const unsigned char* iv,
                         int32_t ivLength, const unsigned char* data,
                         int32_t dataLength, unsigned char** out,
                         int32_t* outLength) {
  return RunSymmetricExport(
      wendrel::kSymmetricDecryption,
      {algorithm, key, keyLength, iv, ivLength, data, dataLength}, out,
      outLength);
}

}  // extern "C"
