#include "library/engine_validation.h"

#include <json/json.h>

#include <memory>

#include "base/validation_codes.h"
#include "cli/failure.h"
#include "library/engine_link.h"
#include "library/library_lines.h"

namespace pyx {
namespace {

bool SaysValid(const std::string& answer) {
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  return reader->parse(answer.data(), answer.data() + answer.size(), &root,
                       &errors) &&
         root.isObject() && root["validateCert"].isString() &&
         root["validateCert"].asString() == "true";
}

}  // namespace

int32_t ValidationFailureCode(std::optional<uint32_t> engineNumber) {
  const int32_t code =
      engineNumber ? wendrel::base::LibraryValidationCode(*engineNumber) : 0;
  return code != 0 ? code : wendrel::base::kValidationFailedCode;
}

void ValidateCertificateText(const std::string& certText) {
  const std::optional<std::string> answer = EngineValidateCertificate(certText);
  if (!answer) {
    UsageError("the Engine in " + LibraryFolder() +
               " cannot validate a certificate without its key (it lacks "
               "ordinal 83): give the key as well (--key, --select or "
               "--dialog)");
  }
  if (SaysValid(*answer)) {
    return;
  }
  const std::optional<EngineReason> reason = ReasonFromAnswer(*answer);
  const std::optional<uint32_t> number =
      reason ? ReasonNumber(*reason) : std::nullopt;
  const int32_t code = ValidationFailureCode(number);
  throw Failure(kExitFailed,
                "the certificate is not valid: " + std::to_string(code), code)
      .WithDetail(reason            ? ReasonText(*reason)
                  : answer->empty() ? "the Engine gave no answer"
                                    : "the Engine's answer names no cause")
      .WithEngineCode(number);
}

}  // namespace pyx
