// The Engine opens libcurl the first time it fetches or reads a URL, not
// when it is loaded: a process that only signs never maps it. Once open,
// the calls reach libcurl: a fetch from a closed port fails with libcurl's
// own reason.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "network/http_client.h"

namespace qor {
namespace {

bool LibcurlMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("/libcurl") != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST(CurlLoading, LibcurlIsOpenedOnFirstUse) {
  ASSERT_FALSE(LibcurlMapped());
  EXPECT_TRUE(pkix::IsAllowedUrl("http://127.0.0.1/", pkix::UrlSchemes::kWeb));
  EXPECT_TRUE(LibcurlMapped());

  pkix::HttpSettings settings = pkix::HttpSettingsFromEnvironment(1024);
  settings.connectTimeoutMs = 2000;
  settings.totalTimeoutMs = 2000;
  // Port 1 on loopback: nothing listens there.
  const pkix::HttpResult result = pkix::HttpGet(
      "http://127.0.0.1:1/list.crl", pkix::UrlSchemes::kWeb, settings);
  EXPECT_FALSE(result.completed);
  EXPECT_NE(result.error.find("onnect"), std::string::npos) << result.error;
}

}  // namespace
}  // namespace qor
