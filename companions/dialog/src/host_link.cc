#include "host_link.h"

#include <json/json.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tavlo {
namespace {

// Owns an answer of callbacks 2 to 4 and gives it back to the host's MEMFree.
class HostText {
 public:
  HostText(char* text, MemFreeFn memFree) : text_(text), free_(memFree) {}
  ~HostText() {
    if (text_ != nullptr && free_ != nullptr) {
      free_(text_);
    }
  }
  HostText(const HostText&) = delete;
  HostText& operator=(const HostText&) = delete;
  const char* get() const { return text_; }

 private:
  char* text_;
  MemFreeFn free_;
};

// The Engine's error number and message of an error answer; nothing when
// `text` is none.
std::optional<std::pair<std::string, std::string>> ErrorOf(const char* text) {
  if (text == nullptr || text[0] != '{') {
    return std::nullopt;
  }
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  const std::string_view s(text);
  if (!reader->parse(s.data(), s.data() + s.size(), &root, &errors) ||
      !root.isObject() || !root.isMember("ERROR_CODE")) {
    return std::nullopt;
  }
  const Json::Value& code = root["ERROR_CODE"];
  const Json::Value& m = root["ERROR_MESSAGE"];
  return std::make_pair(code.isString() ? code.asString() : std::string(),
                        m.isString() ? m.asString() : std::string());
}

}  // namespace

void CallbackEnginePort::SetAllowExpired(std::string_view value) {
  const std::string v(value);
  HostText answer(cb_.allowExpired(v.c_str()), cb_.memFree);
}

CertList CallbackEnginePort::ListCertificates() {
  // An empty folder asks the Engine for its usual folders. The answer
  // belongs to the Engine.
  return ParseCertList(cb_.list("", ""));
}

LoadResult CallbackEnginePort::Load(const CertEntry& cert,
                                    const SecretBuffer& password) {
  HostText answer(
      cb_.load(cert.certPath.c_str(), cert.keyPath.c_str(), password.c_str()),
      cb_.memFree);
  LoadResult result;
  const char* text = answer.get();
  if (text == nullptr || text[0] == '\0') {
    // A failed load: the host hands over nothing, so the reason comes from
    // the Engine itself, on this thread, before anything else calls it.
    const LastFailureFn lastFailure = FindEngineLastFailure();
    const auto error =
        lastFailure != nullptr ? ErrorOf(lastFailure()) : std::nullopt;
    if (!error) {
      result.failure = LoadFailure::kUnknown;
      result.error = "the Engine gave no reason.";
      return result;
    }
    result.failure = ClassifyLoadFailure(error->first);
    result.error = error->second.empty() ? "the Engine refused" : error->second;
    return result;
  }
  // The Engine answers a plain identifier; a JSON object is the host's
  // answer for a missing Engine (or, from an older host, the reason).
  if (const auto error = ErrorOf(text)) {
    result.failure = ClassifyLoadFailure(error->first);
    result.error = error->second.empty() ? "the Engine refused" : error->second;
    return result;
  }
  result.certID = std::string(text);
  return result;
}

void CallbackEnginePort::Release(const std::string& certID) {
  HostText answer(cb_.release(certID.c_str()), cb_.memFree);
}

}  // namespace tavlo
