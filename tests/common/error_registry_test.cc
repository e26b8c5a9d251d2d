// The error table and the last-error slot.
#include <gtest/gtest.h>

#include "common/error.h"
#include "common/error_table.h"
#include "support/library_fixture.h"

namespace wendrel {
namespace {

TEST(ErrorRegistryTest, HoldsTheTableWithFirstMessagesKept) {
  Error registry;
  EXPECT_EQ(ErrorTable().size(), 65u);
  EXPECT_EQ(registry.messages.size(), 64u);
  registry.Add(0, "other");
  registry.lastError = 0;
  EXPECT_EQ(registry.GetMessage(), testing::EucKr("성공"));
}

TEST(ErrorRegistryTest, MessagesTable) {
  struct Case {
    int32_t code;
    const char* utf8;
  };
  const Case kCases[] = {
      {0, "성공"},
      {1020, "QorModule DLL을 로드하는데 실패하였습니니다."},
      {3102, "전자서명 검증에 실패하였습니다."},
      {3103, "전자서명 검증에 실패하였습니다."},
      {1402,
       "[인증서 유효성 검증 실패] \nLDAP에서 발급자 인증서를 내려받지 "
       "못하였습니다."},
      {1406, "[인증서 유효성 검증 실패] \n인증서가 페지된 상태 입니다."},
      {1503, "TSA Config 설정파일이 로드되지 않았습니다."},
      {3204, "알 수 없는 에러가 발생하였습니다."},
      {-1, "알 수 없는 에러가 발생하였습니다."},
      {3104, "알 수 없는 에러가 발생하였습니다."},
  };
  Error registry;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    registry.lastError = c.code;
    EXPECT_EQ(registry.GetMessage(), testing::EucKr(c.utf8));
  }
}

TEST(ErrorRegistryTest, EveryMessageIsEucKrText) {
  for (const ErrorTableRow& row : ErrorTable()) {
    SCOPED_TRACE(row.code);
    // Every non-ASCII byte pair lies in the EUC-KR ranges.
    std::string_view text = row.message;
    for (size_t i = 0; i < text.size(); ++i) {
      auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x80) {
        ASSERT_LT(i + 1, text.size());
        auto trail = static_cast<unsigned char>(text[++i]);
        EXPECT_TRUE(c >= 0xA1 && c <= 0xFE && trail >= 0xA1 && trail <= 0xFE);
      }
    }
  }
}

using ErrorExportTest = testing::LibraryTest;

TEST_F(ErrorExportTest, TwoReadsGiveTwoBuffersAndKeepTheSlot) {
  api.GetCertSubjectDN();
  ExpectCode(1003);
  char* first = api.GetLastErrorMsg();
  char* second = api.GetLastErrorMsg();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_STREQ(first, second);
  EXPECT_EQ(std::string(first),
            testing::EucKr("CertManager 클래스의 값이 NULL 입니다."));
  api.MEMFree(first);
  api.MEMFree(second);
  api.MEMFree(nullptr);
  ExpectCode(1003);
}

}  // namespace
}  // namespace wendrel
