#include "bridge/charset.h"

#include <json/value.h>

#include "bridge/answer.h"
#include "bridge/qor_module.h"
#include "common/error_codes.h"
#include "common/globals.h"

namespace wendrel {

int32_t CodePageOfCharset(std::string_view name) {
  if (name == "EUC-KR" || name == "euc-kr" || name == "EUCKR" ||
      name == "euckr") {
    return kCodePageEucKr;
  }
  return kCodePageUtf8;
}

int32_t SetCharset(const char* inCharset, const char* outCharset) {
  if (inCharset == nullptr || outCharset == nullptr) {
    return kNullArgument;
  }
  qorModule* bridge = Globals().bridge;
  if (bridge == nullptr) {
    return kNoEngineBridge;
  }
  Json::Value request(Json::objectValue);
  request["inCharset"] = inCharset;
  request["outCharset"] = outCharset;
  request["qorLocale"] = "KR";
  request["webUI"] = "1";
  ResultPtr answer = bridge->SetEnvironment(request);
  return GetAnswerValue(answer.get(), "setEnvironment").empty() ? kInitFailed
                                                                : kSuccess;
}

}  // namespace wendrel
