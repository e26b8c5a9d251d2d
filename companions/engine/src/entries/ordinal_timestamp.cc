// Ordinal 203: an RFC 3161 time-stamp for a text.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "base/base64.h"
#include "core/answer.h"
#include "core/core.h"
#include "network/http_client.h"
#include "system/system_files.h"
#include "timestamps/tsa_client.h"

extern "C" __attribute__((visibility("default"))) const char* ordinal_203(
    const char* plainText, const char* Name, const char* ID, const char* Passwd,
    const char* Url, const char* Port, const char* HashAlgo);

namespace {

// Building a string_view straight from a null pointer is undefined, so null becomes an empty view
// and each field of the query can be assigned without its own test.
std::string_view Text(const char* text) {
  return text != nullptr ? text : std::string_view();
}

}  // namespace

// `Name` labels the server in the library's configuration; the exchange does
// not need it.
extern "C" const char* ordinal_203(const char* plainText, const char* /*Name*/,
                                   const char* ID, const char* Passwd,
                                   const char* Url, const char* Port,
                                   const char* HashAlgo) {
  using namespace qor::pkix;
  // Checked before any argument is read or request sent; the answer here is a constant, so this
  // path needs no allocation.
  if (qor::EngineShutDown()) {
    return qor::kShutDownAnswer;
  }
  try {
    TimeStampQuery query;
    query.plainText = Text(plainText);
    query.user = Text(ID);
    query.password = Text(Passwd);
    query.url = Text(Url);
    query.port = Text(Port);
    query.hashAlgo = Text(HashAlgo);
    // When the lookup yields no value, trustDir keeps the default it has in TimeStampQuery.
    if (std::optional<std::string> trust =
            qor::sys::EnvironmentText("QOR_TSA_TRUST_DIR")) {
      query.trustDir = std::move(*trust);
    }
    const TimeStampOutcome outcome =
        RequestTimeStamp(query, HttpSettingsFromEnvironment(0));
    if (outcome.code != 0) {
      return qor::ErrorAnswer(outcome.code, outcome.message);
    }
    // The response is binary and may contain zero bytes, which would cut a C string short; Base64
    // keeps it whole.
    return qor::SuccessAnswer("TimeStampResp",
                              wendrel::base::Base64Encode(outcome.response));
  } catch (...) {
    // Building the error answer can itself throw, and no exception may cross the C boundary, hence
    // the second try with null as the last resort.
    try {
      return qor::ErrorAnswer(kTsaInternal, "out of memory");
    } catch (...) {
      return nullptr;
    }
  }
}
