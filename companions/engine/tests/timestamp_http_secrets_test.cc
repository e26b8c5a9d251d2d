// What the HTTP client leaves of a time-stamp account's password in freed
// memory. libcurl's own allocations are routed through functions that look
// into every block before it is freed, so a copy freed without being wiped
// shows.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "network/http_client.h"
#include "recording_server.h"

namespace qor::pkix {
namespace {

struct Watch {
  std::mutex mutex;
  std::vector<std::string> needles;
  std::vector<std::string> found;
};

Watch& TheWatch() {
  static Watch* watch = new Watch;  // outlives every libcurl free at exit
  return *watch;
}

bool Holds(const void* block, std::size_t size, const std::string& needle) {
  return size >= needle.size() &&
         memmem(block, size, needle.data(), needle.size()) != nullptr;
}

void Check(const void* block) {
  if (block == nullptr) {
    return;
  }
  Watch& watch = TheWatch();
  std::lock_guard<std::mutex> lock(watch.mutex);
  const std::size_t size = malloc_usable_size(const_cast<void*>(block));
  for (const std::string& needle : watch.needles) {
    if (Holds(block, size, needle)) {
      watch.found.push_back(needle);
    }
  }
}

void WatchedFree(void* p) {
  Check(p);
  std::free(p);
}

void* WatchedRealloc(void* p, std::size_t n) {
  // A block that moves is freed by realloc itself.
  const std::size_t before = p != nullptr ? malloc_usable_size(p) : 0;
  std::vector<char> copy(static_cast<const char*>(p),
                         static_cast<const char*>(p) + before);
  void* moved = std::realloc(p, n);
  if (moved != nullptr && moved != p && p != nullptr) {
    Check(copy.data());
  }
  return moved;
}

// Before anything else in the process initialises libcurl: the memory
// functions are only taken by the first initialisation.
const bool kWatching =
    curl_global_init_mem(
        CURL_GLOBAL_DEFAULT, std::malloc, WatchedFree, WatchedRealloc,
        strdup, std::calloc) == CURLE_OK;

tsa::HttpResponse Reply() {
  tsa::HttpResponse response;
  response.status = 200;
  response.contentType = "application/timestamp-reply";
  return response;
}

TEST(HttpSecrets, NoCopyOfThePasswordIsFreedUnwiped) {
  ASSERT_TRUE(kWatching);
  const std::string user = "kim";
  const std::string password = "S3cret-pw!";
  {
    std::lock_guard<std::mutex> lock(TheWatch().mutex);
    TheWatch().needles = {password, user + ":" + password};
  }
  {
    tsatest::RecordingServer server(Reply());
    const HttpCredentials credentials{user, password};
    const HttpResult result =
        HttpPost(server.Url(), "query", "application/timestamp-query",
                 &credentials, HttpSettings{});
    ASSERT_TRUE(result.completed) << result.error;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(server.requests()[0].Header("Authorization").has_value());
  }
  std::lock_guard<std::mutex> lock(TheWatch().mutex);
  EXPECT_TRUE(TheWatch().found.empty())
      << TheWatch().found.size() << " freed blocks held the password";
  TheWatch().needles.clear();
}

}  // namespace
}  // namespace qor::pkix
