// A library folder too long for the loader's path buffer.
#include <gtest/gtest.h>

#include <string>

#include "bridge/qor_module.h"
#include "support/library_fixture.h"
#include "support/test_platform.h"

namespace wendrel::testing {
namespace {

TEST(LongFolderTest, IsRefusedWithOneLineAndNoOverrun) {
  qorModule bridge;
  std::string folder = "/" + std::string(1020, 'f') + "/";
  std::string out;
  int result = 0;
  out = LibraryTest::CaptureStdout([&] { result = bridge.LoadFrom(folder); });
  EXPECT_EQ(result, kEngineNotLoaded);
  // ENAMETOOLONG on Linux, ERROR_FILENAME_EXCED_RANGE on Windows.
  EXPECT_EQ(out, "Failed to LoadLibraryEx (" + folder +
                     "QorModule64.dll). GetLastError(" +
                     (kWindowsBuild ? "206" : "36") + ")\n");
  EXPECT_EQ(bridge.GetFolder(), folder);
}

TEST(LongFolderTest, NoFolderLoadsNothingFromTheSearchPath) {
  qorModule bridge;
  std::string out = LibraryTest::CaptureStdout(
      [&] { EXPECT_EQ(bridge.LoadFrom(""), kEngineNotLoaded); });
  EXPECT_EQ(out,
            "Failed to LoadLibraryEx (QorModule64.dll). GetLastError(2)\n");
}

}  // namespace
}  // namespace wendrel::testing
