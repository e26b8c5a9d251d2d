// libcurl, loaded the first time the Engine needs it rather than with the
// Engine: with its own dependencies it is some 35 libraries, mapped and
// bound at every start, and most runs (signing, ciphers, certificates)
// never fetch anything. The Engine calls libcurl's functions by their usual
// names; these definitions, hidden inside the Engine, forward them to the
// library opened here. Windows links libcurl in statically instead.
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>

namespace {

// The name of libcurl's ABI 4, the one these declarations describe.
constexpr char kLibcurl[] = "libcurl.so.4";

struct Api {
  CURLcode (*global_init)(long) = nullptr;
  CURL* (*easy_init)() = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_perform)(CURL*) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
  curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
  void (*slist_free_all)(curl_slist*) = nullptr;
  CURLU* (*url)() = nullptr;
  void (*url_cleanup)(CURLU*) = nullptr;
  CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int) = nullptr;
  CURLUcode (*url_get)(CURLU*, CURLUPart, char**, unsigned int) = nullptr;
  void (*free)(void*) = nullptr;
  bool complete = false;
};

template <typename F>
bool Resolve(void* library, const char* name, F*& function) {
  function = reinterpret_cast<F*>(dlsym(library, name));
  return function != nullptr;
}

Api Load() {
  Api api;
  // Never closed: libcurl's global state outlives any one use, and a host
  // that has libcurl loaded already gets the same copy back.
  void* library = dlopen(kLibcurl, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return api;
  }
  api.complete = Resolve(library, "curl_global_init", api.global_init) &&
                 Resolve(library, "curl_easy_init", api.easy_init) &&
                 Resolve(library, "curl_easy_setopt", api.easy_setopt) &&
                 Resolve(library, "curl_easy_perform", api.easy_perform) &&
                 Resolve(library, "curl_easy_getinfo", api.easy_getinfo) &&
                 Resolve(library, "curl_easy_cleanup", api.easy_cleanup) &&
                 Resolve(library, "curl_easy_strerror", api.easy_strerror) &&
                 Resolve(library, "curl_slist_append", api.slist_append) &&
                 Resolve(library, "curl_slist_free_all", api.slist_free_all) &&
                 Resolve(library, "curl_url", api.url) &&
                 Resolve(library, "curl_url_cleanup", api.url_cleanup) &&
                 Resolve(library, "curl_url_set", api.url_set) &&
                 Resolve(library, "curl_url_get", api.url_get) &&
                 Resolve(library, "curl_free", api.free);
  return api;
}

// Loaded once, by whichever thread gets here first.
const Api& Curl() {
  static const Api api = Load();
  return api;
}

}  // namespace

// Without the library every call fails the way libcurl reports failure, so
// that the callers' own failure paths apply: no initialisation, no handle.
extern "C" {

CURLcode curl_global_init(long flags) {
  return Curl().complete ? Curl().global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
  return Curl().complete ? Curl().easy_init() : nullptr;
}

// Every option takes one argument, whose type the option's number range
// says, as libcurl itself reads it.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  if (!Curl().complete) {
    return CURLE_FAILED_INIT;
  }
  va_list args;
  va_start(args, option);
  CURLcode rc;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    rc = Curl().easy_setopt(curl, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_OFF_T) {
    // Object and function pointers alike.
    rc = Curl().easy_setopt(curl, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_BLOB) {
    rc = Curl().easy_setopt(curl, option, va_arg(args, curl_off_t));
  } else {
    rc = Curl().easy_setopt(curl, option, va_arg(args, void*));
  }
  va_end(args);
  return rc;
}

CURLcode curl_easy_perform(CURL* curl) {
  return Curl().complete ? Curl().easy_perform(curl) : CURLE_FAILED_INIT;
}

// The Engine asks only for numbers and texts, each through one pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  if (!Curl().complete) {
    return CURLE_FAILED_INIT;
  }
  va_list args;
  va_start(args, info);
  const CURLcode rc = Curl().easy_getinfo(curl, info, va_arg(args, void*));
  va_end(args);
  return rc;
}

void curl_easy_cleanup(CURL* curl) {
  if (Curl().complete) {
    Curl().easy_cleanup(curl);
  }
}

const char* curl_easy_strerror(CURLcode code) {
  return Curl().complete ? Curl().easy_strerror(code)
                         : "libcurl (libcurl.so.4) cannot be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  return Curl().complete ? Curl().slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (Curl().complete) {
    Curl().slist_free_all(list);
  }
}

CURLU* curl_url() { return Curl().complete ? Curl().url() : nullptr; }

void curl_url_cleanup(CURLU* url) {
  if (Curl().complete) {
    Curl().url_cleanup(url);
  }
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* content,
                       unsigned int flags) {
  return Curl().complete ? Curl().url_set(url, part, content, flags)
                         : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** content,
                       unsigned int flags) {
  return Curl().complete ? Curl().url_get(url, part, content, flags)
                         : CURLUE_OUT_OF_MEMORY;
}

void curl_free(void* p) {
  if (Curl().complete) {
    Curl().free(p);
  }
}

}  // extern "C"
