#include "window_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tavlo {
namespace {

TEST(WindowText, NameAttribute) {
  struct Case {
    const char* name;
    const char* type;
    const char* value;
  };
  const Case cases[] = {
      {"CN=홍길동()0001,OU=personal,O=WendrelTestCA,C=KR", "CN",
       "홍길동()0001"},
      {"CN=홍길동()0001,OU=personal,O=WendrelTestCA,C=KR", "o",
       "WendrelTestCA"},
      {"CN=Lee\\, Min,O=x", "CN", "Lee, Min"},
      {"CN=a\\+b+OU=c,O=d", "OU", "c"},
      {"CN=\\ED\\95\\9C,O=x", "CN", "\xED\x95\x9C"},
      {"CN=\\E D,O=x", "CN", "E D"},  // \E and a blank are no hex pair
      {"OU=x,O=y", "CN", ""},
      {"CN=trailing\\", "CN", "trailing\\"},
      {"garbage", "CN", ""},
      {"", "CN", ""},
      {" CN = spaced ,O=x", "CN", " spaced "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameAttribute(c.name, c.type), c.value) << c.name;
  }
}

TEST(WindowText, RowCells) {
  CertEntry c;
  c.subject = "CN=Kim\x1b[2J,O=Bank";
  c.issuer = "CN=Test CA,O=WendrelTestCA,C=KR";
  c.policy = "1.2.410.200004.5.2.1.2";
  c.validTo = "2028-01-01 00:00:00";
  EXPECT_EQ(OwnerText(c), "Kim?[2J");
  EXPECT_EQ(IssuerText(c), "WendrelTestCA");
  EXPECT_EQ(PurposeText(c), "1.2.410.200004.5.2.1.2");
  EXPECT_EQ(ExpiryText(c, true), "2028-01-01");
  c.policyName = "개인";
  EXPECT_EQ(PurposeText(c), "개인");
  c.expired = true;
  EXPECT_EQ(ExpiryText(c, false), "2028-01-01 (만료됨)");
  EXPECT_EQ(ExpiryText(c, true), "2028-01-01 (만료됨, 사용 불가)");

  // Names without the attribute shown whole; nothing at all as a dash.
  CertEntry bare;
  bare.subject = "OU=only";
  bare.issuer = "CN=Root";
  EXPECT_EQ(OwnerText(bare), "OU=only");
  EXPECT_EQ(IssuerText(bare), "Root");
  EXPECT_EQ(PurposeText(bare), "-");
  EXPECT_EQ(ExpiryText(bare, false), "-");
}

TEST(WindowText, Status) {
  FormStatus none;
  EXPECT_EQ(StatusText(none), "");

  FormStatus found{FormStatus::kNothingFound, {}, {"C:\\u\\NPKI", "D:\\N"}, 0};
  EXPECT_EQ(StatusText(found),
            "인증서가 없습니다. 찾아본 폴더: C:\\u\\NPKI, D:\\N");
  found.hiddenByPolicy = 3;
  EXPECT_EQ(StatusText(found),
            "인증서가 없습니다. 찾아본 폴더: C:\\u\\NPKI, D:\\N (정책에 따라 "
            "숨긴 인증서 3개)");

  FormStatus key{FormStatus::kUnusableKey, "bad format", {}, 0};
  EXPECT_EQ(StatusText(key), "개인키 파일을 사용할 수 없습니다: bad format");
  // Every kind says something.
  for (int k = FormStatus::kListFailed; k <= FormStatus::kBadIdentifier; ++k) {
    FormStatus s;
    s.kind = static_cast<FormStatus::Kind>(k);
    EXPECT_FALSE(StatusText(s).empty()) << k;
  }
}

}  // namespace
}  // namespace tavlo
