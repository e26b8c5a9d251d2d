/*
 * Tests how request targets become files below a root folder. StaticPath is checked first as a
 * plain mapping from string to string, then ServeStatic is run against a real temporary folder.
 * The second step covers what the text of a target cannot show, such as a symbolic link, a folder
 * or a missing file.
 */
#include "static_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "temp_dir.h"

namespace tsa {
namespace {

TEST(StaticFilesTest, PathsStayInsideTheFolder) {
  struct Case {
    const char* target;
    const char* path;  // null: refused
  };
  // The accepted rows show the query being cut off and escapes being decoded, so %20 becomes a
  // space. The refused rows include escapes that decode to "..", a zero byte or a backslash, and
  // escapes that are malformed (%zz) or cut short (%4).
  const Case kTests[] = {
      {"/ca.crl", "/srv/ca.crl"},
      {"/sub/ca.cer?x=1", "/srv/sub/ca.cer"},
      {"/a%20b.crl", "/srv/a b.crl"},
      {"/", nullptr},
      {"ca.crl", nullptr},
      {"/../etc/passwd", nullptr},
      {"/sub/../../x", nullptr},
      {"/%2e%2e/x", nullptr},
      {"/sub//x", nullptr},
      {"/.lock", nullptr},
      {"/a%00b", nullptr},
      {"/a%5cb", nullptr},
      {"/bad%zz", nullptr},
      {"/bad%4", nullptr},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(test.target);
    const std::optional<std::string> path = StaticPath("/srv", test.target);
    if (test.path == nullptr) {
      // The message is evaluated only when the expectation fails, that is when path holds a value,
      // so *path is never read from an empty optional.
      EXPECT_FALSE(path.has_value()) << *path;
    } else {
      ASSERT_TRUE(path.has_value());
      EXPECT_EQ(*path, test.path);
    }
  }
}

TEST(StaticFilesTest, ServesRegularFilesWithTheirType) {
  tsatest::TempDir dir;
  const std::string root = dir.MakeDir("root");
  // The length is given because the last byte is zero; a string built from the literal alone would
  // stop before it.
  tsatest::WriteFile(root + "/ca.crl", std::string("\x30\x03\x02\x01\x00", 5));
  // Lies beside root, not in it, so the link made next is the only way to it from inside root.
  tsatest::WriteFile(dir.Sub("secret.txt"), "secret");
  ASSERT_EQ(
      symlink(dir.Sub("secret.txt").c_str(), (root + "/link.txt").c_str()), 0);
  dir.MakeDir("root/folder");

  struct Case {
    const char* target;
    int status;
    const char* type;
  };
  const Case kTests[] = {
      {"/ca.crl", 200, "application/pkix-crl"},
      {"/missing.crl", 404, nullptr},
      {"/link.txt", 404, nullptr},  // a link out of the folder is not followed
      {"/folder", 404, nullptr},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(test.target);
    HttpRequest request;
    request.method = "GET";
    request.target = test.target;
    const HttpResponse response = ServeStatic(root, request);
    EXPECT_EQ(response.status, test.status);
    // A row with a type is also compared with the five bytes of ca.crl, so a new row of that kind
    // needs a file with the same content.
    if (test.type != nullptr) {
      EXPECT_EQ(response.contentType, test.type);
      EXPECT_EQ(response.body, std::string("\x30\x03\x02\x01\x00", 5));
    } else {
      EXPECT_EQ(response.body.find("secret"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tsa
