// Building time-stamp requests: hash names, the server URL, the request's
// fields, and responses that are not responses at all.
#include <gtest/gtest.h>
#include <openssl/objects.h>

#include <cstring>

#include "timestamps/tsa_client.h"

namespace {

using namespace qor::pkix;
using qor::UniquePtr;

// Checks how a time-stamp request is put together and how an answer to it is judged.
// TimeStampDigest and TimeStampUrl are run over tables of input, where a null pointer or an empty
// optional stands for refusal. BuildTimeStampRequest is then checked field by field, and a request
// from it goes to CheckTimeStampResponse with bytes that must be rejected. The tests share no
// state, so they can run in any order.
TEST(TimeStampDigestTest, KnowsTheFourHashesAndDefaultsToSha256) {
  struct Case {
    const char* name;
    int nid;  // NID_undef: refused
  };
  const Case kTests[] = {
      {"", NID_sha256},       {"SHA1", NID_sha1},     {"sha1", NID_sha1},
      {"SHA-1", NID_sha1},    {"SHA256", NID_sha256}, {"Sha-256", NID_sha256},
      {"SHA384", NID_sha384}, {"SHA512", NID_sha512}, {"sha-512", NID_sha512},
      {"MD5", NID_undef},     {"SHA224", NID_undef},  {"SHA3-256", NID_undef},
      {"SHA256 ", NID_undef}, {"256", NID_undef},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(test.name);
    const EVP_MD* md = TimeStampDigest(test.name);
    if (test.nid == NID_undef) {
      EXPECT_EQ(md, nullptr);
    } else {
      // A null md ends the whole test here, not just this case, because the next line reads from
      // it.
      ASSERT_NE(md, nullptr);
      EXPECT_EQ(EVP_MD_get_type(md), test.nid);
    }
  }
}

TEST(TimeStampUrlTest, CombinesUrlAndPort) {
  struct Case {
    const char* url;
    const char* port;
    const char* want;  // null: refused
  };
  // A port inside the URL wins: 9000 stays although 3318 is passed. An empty port or "0" adds
  // none, and 65535 is the highest one taken. A bare host gains the http scheme and a "/" path.
  const Case kTests[] = {
      {"127.0.0.1", "3318", "http://127.0.0.1:3318/"},
      {"http://127.0.0.1/tsa", "3318", "http://127.0.0.1:3318/tsa"},
      {"https://tsa.example/stamp", "8443", "https://tsa.example:8443/stamp"},
      {"http://127.0.0.1:9000/tsa", "3318", "http://127.0.0.1:9000/tsa"},
      {"http://127.0.0.1/tsa", "", "http://127.0.0.1/tsa"},
      {"http://127.0.0.1/tsa", "0", "http://127.0.0.1/tsa"},
      {"http://127.0.0.1/tsa", "65535", "http://127.0.0.1:65535/tsa"},
      {"http://127.0.0.1/tsa", "65536", nullptr},
      {"http://127.0.0.1/tsa", "-1", nullptr},
      {"http://127.0.0.1/tsa", "80a", nullptr},
      {"http://127.0.0.1/tsa", " 80", nullptr},
      {"", "80", nullptr},
      {"ftp://127.0.0.1/tsa", "21", nullptr},
      {"file:///etc/passwd", "", nullptr},
      {"http://", "80", nullptr},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(std::string(test.url) + " + " + test.port);
    const std::optional<std::string> url = TimeStampUrl(test.url, test.port);
    if (test.want == nullptr) {
      // The message is evaluated only when the expectation fails, and then url holds a value, so
      // *url never reads an empty optional.
      EXPECT_FALSE(url.has_value()) << *url;
    } else {
      ASSERT_TRUE(url.has_value());
      EXPECT_EQ(*url, test.want);
    }
  }
}

TEST(TimeStampRequestTest, CarriesImprintFreshNonceAndCertReq) {
  const std::string text = "\xea\xb0\x80 text";
  UniquePtr<TS_REQ> first = BuildTimeStampRequest(text, EVP_sha384());
  UniquePtr<TS_REQ> second = BuildTimeStampRequest(text, EVP_sha384());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(TS_REQ_get_version(first.get()), 1);
  EXPECT_EQ(TS_REQ_get_cert_req(first.get()), 1);
  EXPECT_EQ(TS_REQ_get_policy_id(first.get()), nullptr);

  TS_MSG_IMPRINT* imprint = TS_REQ_get_msg_imprint(first.get());
  EXPECT_EQ(OBJ_obj2nid(TS_MSG_IMPRINT_get_algo(imprint)->algorithm),
            NID_sha384);
  // The expected imprint is computed here from the raw bytes of text, so a request that hashed a
  // converted or shortened text would fail.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  ASSERT_EQ(EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha384(),
                       nullptr),
            1);
  const ASN1_OCTET_STRING* msg = TS_MSG_IMPRINT_get_msg(imprint);
  ASSERT_EQ(static_cast<unsigned>(ASN1_STRING_length(msg)), size);
  EXPECT_EQ(std::memcmp(ASN1_STRING_get0_data(msg), digest, size), 0);

  // Both requests have the same text and hash, so equal nonces would make them indistinguishable.
  // The pointers belong to first and second, which must outlive the comparison.
  const ASN1_INTEGER* a = TS_REQ_get_nonce(first.get());
  const ASN1_INTEGER* b = TS_REQ_get_nonce(second.get());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(ASN1_INTEGER_cmp(a, b), 0) << "two requests share a nonce";
}

TEST(TimeStampResponseTest, RefusesWhatIsNotAResponseToTheRequest) {
  UniquePtr<TS_REQ> request = BuildTimeStampRequest("text", EVP_sha256());
  ASSERT_TRUE(request);
  struct Case {
    const char* name;
    std::string der;
  };
  // The binary cases pass their length because a std::string built from a plain literal stops at
  // the first zero byte. "trailing bytes" is the 7-byte rejection plus "zz", hence 9.
  const Case kTests[] = {
      {"empty", ""},
      {"text", "<html>error</html>"},
      {"truncated", std::string("\x30\x82\x01\x00\x30\x03\x02\x01", 8)},
      // status granted, but no token at all
      {"granted without token", std::string("\x30\x05\x30\x03\x02\x01\x00", 7)},
      // status rejection (2)
      {"rejection", std::string("\x30\x05\x30\x03\x02\x01\x02", 7)},
      {"trailing bytes", std::string("\x30\x05\x30\x03\x02\x01\x02zz", 9)},
  };
  for (const Case& test : kTests) {
    SCOPED_TRACE(test.name);
    const TimeStampOutcome outcome =
        CheckTimeStampResponse(request.get(), test.der, "");
    EXPECT_EQ(outcome.code, kTsaResponseRejected) << outcome.message;
    // This holds for the well-formed rejection too: no bytes are passed on as a response unless
    // the check succeeds.
    EXPECT_TRUE(outcome.response.empty());
  }
}

}  // namespace
