// A mapped input that another program shortens while pyx reads it: the
// read past its new end faults, and pyx ends with a failed read's status
// and the reason instead of a crash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "data/mapped_input.h"

namespace pyx {
namespace {

TEST(MappedInputDeathTest, AFileShortenedWhileMappedEndsWithAReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  char path[] = "/tmp/pyx-mapped-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::ofstream(path, std::ios::binary) << std::string(3 * page, 'x');
  EXPECT_EXIT(
      {
        std::unique_ptr<MappedInput> input = MappedInput::Map(path);
        if (!input || input->bytes().size() != 3 * page) {
          _exit(10);
        }
        if (truncate(path, 0) != 0) {
          _exit(11);
        }
        volatile char c = input->bytes()[2 * page];
        static_cast<void>(c);
        _exit(0);
      },
      testing::ExitedWithCode(3),
      "the file was shortened by another program while pyx read it");
  std::remove(path);
}

}  // namespace
}  // namespace pyx
