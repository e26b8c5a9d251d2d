#include "http_message.h"

#include <gtest/gtest.h>

namespace tsa {
namespace {

struct ParseCase {
  const char* name;
  std::string bytes;
  ParseState state;
  const char* method;
  const char* target;
  const char* body;
};

TEST(HttpMessageTest, ParsesRequestsAndRefusesMalformedOnes) {
  const ParseCase kTests[] = {
      {"post with body",
       "POST /tsa HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc",
       ParseState::kComplete, "POST", "/tsa", "abc"},
      {"get without body", "GET /a/b.crl?x=1 HTTP/1.0\r\n\r\n",
       ParseState::kComplete, "GET", "/a/b.crl?x=1", ""},
      {"body still arriving",
       "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc",
       ParseState::kIncomplete, "", "", ""},
      {"headers still arriving", "POST / HTTP/1.1\r\nContent-Len",
       ParseState::kIncomplete, "", "", ""},
      {"extra bytes after the body are not taken",
       "POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\nabcd",
       ParseState::kComplete, "POST", "/", "ab"},
      {"no version", "GET /\r\n\r\n", ParseState::kBad, "", "", ""},
      {"header without colon", "GET / HTTP/1.1\r\nbroken\r\n\r\n",
       ParseState::kBad, "", "", ""},
      {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
       ParseState::kBad, "", "", ""},
      {"chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
       ParseState::kBad, "", "", ""},
      {"body too large", "POST / HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n",
       ParseState::kTooLarge, "", "", ""},
      {"endless header",
       "GET / HTTP/1.1\r\nX: " + std::string(kMaxHeaderBytes + 10, 'a'),
       ParseState::kTooLarge, "", "", ""},
  };
  for (const ParseCase& test : kTests) {
    SCOPED_TRACE(test.name);
    HttpRequest request;
    ASSERT_EQ(ParseRequest(test.bytes, &request), test.state);
    if (test.state == ParseState::kComplete) {
      EXPECT_EQ(request.method, test.method);
      EXPECT_EQ(request.target, test.target);
      EXPECT_EQ(request.body, test.body);
    }
  }
}

TEST(HttpMessageTest, HeaderLookupIgnoresCaseAndTrimsValues) {
  HttpRequest request;
  ASSERT_EQ(
      ParseRequest("GET / HTTP/1.1\r\ncontent-TYPE:   text/plain  \r\n\r\n",
                   &request),
      ParseState::kComplete);
  ASSERT_TRUE(request.Header("Content-Type").has_value());
  EXPECT_EQ(*request.Header("Content-Type"), "text/plain");
  EXPECT_FALSE(request.Header("Authorization").has_value());
}

TEST(HttpMessageTest, FormatsResponsesWithLengthAndClose) {
  HttpResponse response;
  response.status = 401;
  response.contentType = "text/plain";
  response.body = "no";
  response.headers.emplace_back("WWW-Authenticate", "Basic realm=\"t\"");
  EXPECT_EQ(FormatResponse(response, false),
            "HTTP/1.1 401 Unauthorized\r\nContent-Type: text/plain\r\n"
            "WWW-Authenticate: Basic realm=\"t\"\r\nContent-Length: 2\r\n"
            "Connection: close\r\n\r\nno");
  EXPECT_EQ(FormatResponse(response, true).find("\r\n\r\nno"),
            std::string::npos);
}

TEST(HttpMessageTest, BasicAuthMatchesOnlyTheExactPair) {
  struct Case {
    const char* header;
    bool match;
  };
  // YWxpY2U6czNjcmV0 is alice:s3cret.
  const Case kTests[] = {
      {"Authorization: Basic YWxpY2U6czNjcmV0", true},
      {"authorization: basic YWxpY2U6czNjcmV0", true},
      {"Authorization: Basic YWxpY2U6czNjcmV1", false},      // alice:s3creu
      {"Authorization: Basic YWxpY2U6czNjcmV0eA==", false},  // alice:s3cretx
      {"Authorization: Basic YWxpY2U=", false},              // alice
      {"Authorization: Bearer YWxpY2U6czNjcmV0", false},
      {"Authorization: Basic !!!!", false},
      {"Authorization: Basic", false},
      {"X-Other: 1", false},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(test.header);
    HttpRequest request;
    ASSERT_EQ(ParseRequest(
                  std::string("GET / HTTP/1.1\r\n") + test.header + "\r\n\r\n",
                  &request),
              ParseState::kComplete);
    EXPECT_EQ(BasicAuthMatches(request, "alice", "s3cret"), test.match);
  }
}

}  // namespace
}  // namespace tsa
