/*
 * Exercises opening a converter and stepping it through good and bad input, judging each step by
 * its return value and by how far the pointers moved.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "base/iconv_handle.h"

namespace wendrel::base {
namespace {

TEST(IconvHandle, AnUnknownPairIsNotOpen) {
  IconvHandle none("NO-SUCH-CODE-PAGE", "UTF-8");
  EXPECT_FALSE(none.is_open());
  IconvHandle known("UTF-8", "CP949");
  EXPECT_TRUE(known.is_open());
}

TEST(IconvHandle, StepConvertsAndStopsWhereTheInputIsBad) {
  IconvHandle cd("UTF-8", "CP949");
  ASSERT_TRUE(cd.is_open());
  const std::string in = "\xc8\xab\xb1\xe6\xb5\xbf";  // 홍길동 in CP949
  const char* src = in.data();
  std::size_t srcLeft = in.size();
  char buffer[32];
  char* dst = buffer;
  std::size_t dstLeft = sizeof buffer;
  ASSERT_EQ(cd.Step(&src, &srcLeft, &dst, &dstLeft), 0u);
  // Step has moved dst past the last byte written, so the range holds just the output: 6 bytes of
  // CP949 became 9 of UTF-8.
  EXPECT_EQ(std::string(buffer, dst), "\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99");
  EXPECT_EQ(src, in.data() + in.size());

  // The handle is reused for unrelated text, so its state is reset and the pointers and counts,
  // which Step changed, are set again.
  cd.Reset();
  const std::string bad = "a\xff";
  src = bad.data();
  srcLeft = bad.size();
  dst = buffer;
  dstLeft = sizeof buffer;
  EXPECT_EQ(cd.Step(&src, &srcLeft, &dst, &dstLeft),
            static_cast<std::size_t>(-1));
  EXPECT_EQ(errno, EILSEQ);
  EXPECT_EQ(src, bad.data() + 1);  // stopped at the bad byte
}

}  // namespace
}  // namespace wendrel::base
