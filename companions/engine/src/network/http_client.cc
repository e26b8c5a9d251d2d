/*
 * Runs HTTP and directory requests through libcurl with limits on scheme, time and answer size,
 * and checks and redacts URLs. HttpGet and HttpPost make sure libcurl is initialised, check the
 * URL's scheme, create a handle of their own and pass it to Perform, which sets the common
 * options, runs the transfer and fills the HttpResult. Failures come back as text in `error`; only
 * a finished transfer sets `completed`. Requests share nothing here except the one-time
 * initialisation of libcurl.
 */
#include "network/http_client.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "base/base64.h"
#include "base/wipe.h"
#include "core/ossl_ptr.h"
#include "network/curl_handles.h"
#include "network/http_trust.h"

namespace qor::pkix {
namespace {

constexpr long kMaxTimeoutSeconds = 600;

// Reads whole seconds and returns milliseconds: "30" gives 30000. An unset or empty variable,
// "5s", "0" and "601" all keep the fallback, which is already in milliseconds.
long SecondsFromEnvironment(const char* name, long fallbackMs) {
  const char* text = std::getenv(name);
  // strtol would skip leading blanks and accept a sign, so the first character must be a digit.
  if (text == nullptr || *text < '0' || *text > '9') {
    return fallbackMs;
  }
  char* end = nullptr;
  // strtol reports overflow through errno but never resets it, so an old value has to be cleared
  // first.
  errno = 0;
  long seconds = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || seconds < 1 ||
      seconds > kMaxTimeoutSeconds) {
    return fallbackMs;
  }
  return seconds * 1000;
}

// Links Perform with the write callback. `tooLarge` tells an oversized answer from other write
// errors, which libcurl reports with the same code.
struct Sink {
  std::string* body;
  std::size_t maxBytes;
  bool tooLarge = false;
};

// libcurl calls this for each piece of the answer; returning fewer bytes than it offered aborts
// the transfer.
size_t WriteBody(char* data, size_t size, size_t count, void* userdata) {
  auto* sink = static_cast<Sink*>(userdata);
  const size_t n = size * count;
  // The subtraction cannot wrap, because this very test keeps the body within the limit. With a
  // limit of 1000 and 900 bytes collected, 100 more fit and 101 do not.
  if (n > sink->maxBytes - sink->body->size()) {
    sink->tooLarge = true;
    return 0;
  }
  try {
    sink->body->append(data, n);
  } catch (...) {
    return 0;  // libcurl reports a write error; nothing unwinds into C
  }
  return n;
}

const char* SchemeList(UrlSchemes schemes) {
  return schemes == UrlSchemes::kWeb ? "http,https" : "http,https,ldap,ldaps";
}

// libcurl's own parser does the work, so the scheme checked is the one the transfer will use. A
// malformed URL, one without a scheme or one whose scheme libcurl does not support gives an empty
// string, which IsAllowedUrl refuses.
std::string SchemeOf(std::string_view url) {
  UniquePtr<CURLU> parsed(curl_url());
  if (!parsed) {
    return {};
  }
  const std::string copy(url);
  if (curl_url_set(parsed.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) {
    return {};
  }
  char* scheme = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    return {};
  }
  // Frees libcurl's text after the return value has been copied from it.
  CurlText hold(scheme);
  return scheme;
}

// The "Authorization: Basic" header, built where it can be wiped: libcurl
// keeps the user name and password given as options in copies of its own,
// builds its header from them, and frees all of them unwiped. Each buffer
// here is sized once, so no reallocation leaves a copy behind. (libcurl
// still copies the header into its request buffer; no interface reaches
// that one.)
class BasicAuthorization {
 public:
  // Basic credentials are user, colon and password in Base64: "ab" and "cd" make the 5 bytes
  // "ab:cd", hence 8 characters after the prefix.
  BasicAuthorization(std::string_view user, std::string_view password) {
    static constexpr std::string_view kPrefix = "Authorization: Basic ";
    pair_.reserve(user.size() + 1 + password.size());
    pair_.append(user).append(":").append(password);
    header_.reserve(kPrefix.size() +
                    wendrel::base::Base64EncodedLength(pair_.size()));
    header_.append(kPrefix);
    wendrel::base::AppendBase64(
        header_, reinterpret_cast<const unsigned char*>(pair_.data()),
        pair_.size());
  }
  ~BasicAuthorization() {
    wendrel::base::WipeBytes(pair_.data(), pair_.size());
    wendrel::base::WipeBytes(header_.data(), header_.capacity());
  }
  BasicAuthorization(const BasicAuthorization&) = delete;
  BasicAuthorization& operator=(const BasicAuthorization&) = delete;
  const char* c_str() const { return header_.c_str(); }

 private:
  std::string pair_;
  std::string header_;
};

// A header list whose texts are wiped before libcurl frees them: one of
// them may be the Authorization header.
struct WipedHeaderList {
  curl_slist* list = nullptr;
  WipedHeaderList() = default;
  // Copying is disabled because two owners would free the same list.
  WipedHeaderList(const WipedHeaderList&) = delete;
  WipedHeaderList& operator=(const WipedHeaderList&) = delete;
  ~WipedHeaderList() {
    for (curl_slist* node = list; node != nullptr; node = node->next) {
      wendrel::base::WipeBytes(node->data, std::strlen(node->data));
    }
    curl_slist_free_all(list);
  }
  // libcurl copies the text, so the caller may destroy its own afterwards. On failure the old list
  // is untouched and stays in `list`, to be wiped and freed as usual.
  bool Append(const char* header) {
    curl_slist* longer = curl_slist_append(list, header);
    if (longer == nullptr) {
      return false;
    }
    list = longer;
    return true;
  }
};

HttpResult Perform(CURL* curl, const std::string& url, UrlSchemes schemes,
                   const HttpSettings& settings) {
  HttpResult result;
  Sink sink{&result.body, settings.maxBytes};
  // For the TLS schemes trust is set up first; if that fails, no connection is attempted.
  if (const std::string scheme = SchemeOf(url);
      (scheme == "https" || scheme == "ldaps") &&
      !ApplyHttpsTrust(curl, &result.error)) {
    return result;
  }
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, SchemeList(schemes));
  // Redirects are not followed, so the request goes only to the URL that was checked; a 302 comes
  // back as a completed result with that status.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, settings.totalTimeoutMs);
  // Lets libcurl give up early when the announced length is over the limit; WriteBody covers
  // answers that announce none.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(settings.maxBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);

  const CURLcode rc = curl_easy_perform(curl);
  // `errorText` ends with this function but the handle belongs to the caller, so the pointer is
  // taken back.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  if (rc != CURLE_OK) {
    // Part of an answer may have arrived by now; it is not handed out.
    result.body.clear();
    if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
      result.error =
          "the answer exceeds " + std::to_string(settings.maxBytes) + " bytes";
    } else {
      result.error = errorText[0] != '\0' ? errorText : curl_easy_strerror(rc);
    }
    return result;
  }
  result.completed = true;
  // A 404 or 500 also counts as completed, so judging the status is up to the caller.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  return result;
}

HttpResult Failure(std::string error) {
  HttpResult result;
  result.error = std::move(error);
  return result;
}

}  // namespace

// Concurrent first callers wait until the one initialisation has finished. Its outcome is kept, so
// a failure is not retried.
bool EnsureCurl() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(
      once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

HttpSettings HttpSettingsFromEnvironment(std::size_t maxBytes) {
  HttpSettings settings;
  settings.connectTimeoutMs = SecondsFromEnvironment("QOR_HTTP_CONNECT_TIMEOUT",
                                                     settings.connectTimeoutMs);
  settings.totalTimeoutMs =
      SecondsFromEnvironment("QOR_HTTP_TIMEOUT", settings.totalTimeoutMs);
  settings.maxBytes = maxBytes;
  return settings;
}

// Web schemes pass for either setting, the directory schemes only for kDirectory.
bool IsAllowedUrl(std::string_view url, UrlSchemes schemes) {
  if (!EnsureCurl()) {
    return false;
  }
  const std::string scheme = SchemeOf(url);
  if (scheme == "http" || scheme == "https") {
    return true;
  }
  return schemes == UrlSchemes::kDirectory &&
         (scheme == "ldap" || scheme == "ldaps");
}

HttpResult HttpGet(std::string_view url, UrlSchemes schemes,
                   const HttpSettings& settings) {
  if (!EnsureCurl()) {
    return Failure("libcurl could not be initialised");
  }
  if (!IsAllowedUrl(url, schemes)) {
    return Failure("unsupported URL scheme");
  }
  UniquePtr<CURL> curl(curl_easy_init());
  if (!curl) {
    return Failure("libcurl could not be initialised");
  }
  return Perform(curl.get(), std::string(url), schemes, settings);
}

HttpResult HttpPost(std::string_view url, std::string_view body,
                    std::string_view contentType,
                    const HttpCredentials* credentials,
                    const HttpSettings& settings) {
  if (!EnsureCurl()) {
    return Failure("libcurl could not be initialised");
  }
  if (!IsAllowedUrl(url, UrlSchemes::kWeb)) {
    return Failure("unsupported URL scheme");
  }
  UniquePtr<CURL> curl(curl_easy_init());
  if (!curl) {
    return Failure("libcurl could not be initialised");
  }
  const std::string typeHeader = "Content-Type: " + std::string(contentType);
  WipedHeaderList headers;
  // An empty Expect keeps libcurl from waiting for "100 Continue" on
  // larger bodies, which some servers never send.
  bool listed = headers.Append(typeHeader.c_str()) && headers.Append("Expect:");
  if (listed && credentials != nullptr) {
    // Lives only in this block: once Append has copied the header, these buffers are wiped.
    const BasicAuthorization authorization(credentials->user,
                                           credentials->password);
    listed = headers.Append(authorization.c_str());
  }
  if (!listed) {
    return Failure("out of memory");
  }
  curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
  // libcurl does not copy the body, which must stay valid until Perform returns. The explicit size
  // allows zero bytes in it and needs no terminator.
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(body.size()));
  // The handle stores just the pointer, so `headers` has to outlive the transfer.
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.list);
  return Perform(curl.get(), std::string(url), UrlSchemes::kWeb, settings);
}

// Drops user name, password, options, query and fragment but keeps the path: a URL ending in
// "/a?k=1#x" then ends in "/a".
std::string RedactUrl(std::string_view url) {
  if (!EnsureCurl()) {
    return "(URL)";
  }
  UniquePtr<CURLU> parsed(curl_url());
  const std::string copy(url);
  // The flag admits schemes that libcurl cannot transfer, so such URLs are still redacted. Text
  // that does not parse is replaced entirely, since its sensitive parts cannot be located.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, copy.c_str(),
                              CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return "(unparsable URL)";
  }
  curl_url_set(parsed.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(parsed.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(parsed.get(), CURLUPART_OPTIONS, nullptr, 0);
  curl_url_set(parsed.get(), CURLUPART_QUERY, nullptr, 0);
  curl_url_set(parsed.get(), CURLUPART_FRAGMENT, nullptr, 0);
  char* text = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
    return "(unparsable URL)";
  }
  CurlText hold(text);
  return text;
}

}  // namespace qor::pkix
