// Owning pointers for libcurl's objects, in the shared UniquePtr.
#ifndef QOR_ENGINE_CURL_HANDLES_H_
#define QOR_ENGINE_CURL_HANDLES_H_

#include <curl/curl.h>

#include <memory>

#include "core/ossl_ptr.h"

WENDREL_RELEASE(CURL, curl_easy_cleanup(p))
WENDREL_RELEASE(CURLU, curl_url_cleanup(p))
WENDREL_RELEASE(curl_slist, curl_slist_free_all(p))

namespace qor::pkix {

// Texts that libcurl allocates (URL parts) go back through curl_free.
struct CurlFree {
  void operator()(char* p) const noexcept { curl_free(p); }
};
using CurlText = std::unique_ptr<char, CurlFree>;

}  // namespace qor::pkix

#endif  // QOR_ENGINE_CURL_HANDLES_H_
