/*
 * Builds a JSON request from the text and one server's settings, sends it over the bridge and
 * sorts the outcome in order: a refused request, an answer with a response text, or a failed
 * answer.
 */
#include "tsa/time_stamp.h"

#include <json/value.h>

#include <string>
#include <string_view>

#include "bridge/answer.h"
#include "bridge/qor_module.h"
#include "common/diagnostic.h"
#include "common/error_codes.h"
#include "tsa/tsa_server.h"

namespace wendrel {

ResultPtr RequestTimeStamp(qorModule& bridge, const TSAServer& server,
                           const char* text, int32_t& code) {
  // The text and the server's values outlive the request: referred to, not
  // copied (the text can be megabytes, and the password is not copied
  // around).
  Json::Value request(Json::objectValue);
  request["plainText"] = Json::StaticString(text);
  request["Name"] = Json::StaticString(server.Name.c_str());
  request["ID"] = Json::StaticString(server.ID.c_str());
  request["Passwd"] = Json::StaticString(server.Passwd.c_str());
  request["Url"] = Json::StaticString(server.Url.c_str());
  // The number's text is a temporary that ends with this statement, so it is assigned as an
  // ordinary string, which the JSON value copies; a StaticString would keep a dangling pointer.
  request["Port"] = std::to_string(server.Port);
  request["HashAlgo"] = Json::StaticString(server.HashAlgo.c_str());
  std::string_view refused;
  ResultPtr answer = bridge.GenerateTimeStamp(request, &refused);
  // Tested before the answer is read; this path writes no diagnostic line.
  if (!refused.empty()) {
    code = kInvalidArgument;
    return nullptr;
  }
  ResultPtr response(CopyAnswerValue(answer.get(), "TimeStampResp"));
  if (response != nullptr) {
    code = kSuccess;
    return response;
  }
  code = GetEngineErrorCode(answer.get());
  if (code == kUnmappedEngineError) {
    code = kTSATokenFailed;
  }
  WriteFailureLine("GenerateTSA : ", answer.get());
  return nullptr;
}

}  // namespace wendrel
