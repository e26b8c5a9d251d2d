#include "sign/symmetric.h"

#include <cstddef>
#include <limits>
#include <new>
#include <optional>
#include <string>

#include "bridge/answer.h"
#include "bridge/qor_module.h"
#include "common/diagnostic.h"
#include "common/error_codes.h"
#include "sign/base64.h"
#include "sign/names.h"

namespace wendrel {

constinit const SymmetricOperation kSymmetricEncryption = {
    SymmetricDirection::kEncrypt, &qorModule::SymmetricEncryptData,
    kSymmetricEncryptMember, kEncryptFailed, kSymmetricEncryptLabel};

constinit const SymmetricOperation kSymmetricDecryption = {
    SymmetricDirection::kDecrypt, &qorModule::SymmetricDecryptData,
    kSymmetricDecryptMember, kDecryptFailed, kSymmetricDecryptLabel};

namespace {

// Decodes the member's text straight into the caller's buffer. Null when
// the text is empty or not Base64, or its length does not fit the caller's
// 32-bit length.
ByteResultPtr DecodeResult(std::string_view text, size_t* size) {
  // value_or, not a test of the payload beside the flag: a refused text
  // leaves the payload unset, and nothing may branch on it.
  const size_t decoded = Base64DecodedSize(text).value_or(0);
  if (decoded == 0 ||
      decoded > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return nullptr;
  }
  ByteResultPtr result(AllocateBytes(decoded));
  if (result == nullptr) {
    throw std::bad_alloc();
  }
  if (!Base64DecodeInto(text, result.get())) {
    return nullptr;
  }
  *size = decoded;
  return result;
}

}  // namespace

int32_t RunSymmetric(qorModule& bridge, const SymmetricOperation& operation,
                     const SymmetricArguments& arguments, unsigned char** out,
                     int32_t* outLength) {
  ResultPtr answer;
  {
    const SymmetricTexts texts(arguments);
    // The texts are referred to, not copied: the data can be megabytes.
    Json::Value request(Json::objectValue);
    request["algorithm"] = Json::StaticString(arguments.algorithm);
    request["key"] = Json::StaticString(texts.key().c_str());
    request["iv"] = Json::StaticString(texts.iv().c_str());
    // The data's Base64 goes beside the request, with its length.
    const MeasuredMember data[] = {{"data", texts.data()}};
    answer = (bridge.*operation.wrapper)(request,
                                         std::span<const MeasuredMember>(data));
    // The request's Base64 goes before the result is made: both are as
    // large as the data.
  }

  // A flat answer is decoded where it lies; another one through a copy.
  ParsedAnswer parsed(answer.get());
  std::string copied;
  std::optional<std::string_view> value = parsed.View(operation.answerMember);
  if (!value) {
    copied = parsed.Get(operation.answerMember);
    value = copied;
  }
  size_t size = 0;
  ByteResultPtr result = DecodeResult(*value, &size);
  if (result == nullptr) {
    WriteFailureLine(operation.label, answer.get());
    return operation.failureCode;
  }
  *out = result.release();
  *outLength = static_cast<int32_t>(size);
  return kSuccess;
}

}  // namespace wendrel
