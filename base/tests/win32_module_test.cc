/*
 * Looks up a module from an address inside it and then its file name, comparing both with what
 * Windows reports for the running program.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/win32_module.h"

namespace wendrel::base {
namespace {

int gAnchor = 0;

TEST(Win32Module, TheProgramIsFoundByItsOwnAddressAndNamedWhole) {
  const HMODULE self = ModuleOf(&gAnchor);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self, GetModuleHandleW(nullptr));
  const std::optional<std::wstring> byModule = ModuleFileName(self);
  const std::optional<std::wstring> byNull = ModuleFileName(nullptr);
  ASSERT_TRUE(byModule.has_value());
  EXPECT_EQ(byModule, byNull);
  const std::wstring suffix = L"wendrel_base_tests.exe";
  // Keeps the subtraction below from wrapping around on a short name.
  ASSERT_GT(byModule->size(), suffix.size());
  EXPECT_EQ(byModule->substr(byModule->size() - suffix.size()), suffix);
  // A failed lookup returns all bits set, directory bit included, so a cut-off or wrong path fails
  // here too.
  EXPECT_EQ(GetFileAttributesW(byModule->c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            0u);
}

TEST(Win32Module, AnAddressOutsideEveryModuleHasNone) {
  int onTheStack = 0;
  EXPECT_EQ(ModuleOf(&onTheStack), nullptr);
}

}  // namespace
}  // namespace wendrel::base
