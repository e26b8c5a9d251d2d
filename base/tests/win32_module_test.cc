/*
 * Checks the way from an address to the module that holds it, and on to that module's file and
 * folder. The program's own path is first held against the Windows API and the expected file name;
 * later tests then use it as their reference. Addresses on the stack, on the heap and near zero
 * must give no module. A library loaded from another folder shows that the answer follows the
 * address and not the running program.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/module.h"
#include "base/win32_module.h"

namespace wendrel::base {
namespace {

// Has static storage, so its address lies inside the program's image.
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
  // Keeps the subtraction below from wrapping, and being strict, asks for a folder before the
  // name.
  ASSERT_GT(byModule->size(), suffix.size());
  EXPECT_EQ(byModule->substr(byModule->size() - suffix.size()), suffix);
  // A path that names nothing fails too, since INVALID_FILE_ATTRIBUTES has all bits set.
  EXPECT_EQ(GetFileAttributesW(byModule->c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            0u);
}

TEST(Win32Module, AnAddressOutsideEveryModuleHasNone) {
  int onTheStack = 0;
  EXPECT_EQ(ModuleOf(&onTheStack), nullptr);
  const std::unique_ptr<int> onTheHeap = std::make_unique<int>(0);
  const void* kAddresses[] = {nullptr, &onTheStack, onTheHeap.get(),
                              reinterpret_cast<const void*>(16)};
  for (const void* address : kAddresses) {
    SCOPED_TRACE(address);
    for (const ModuleLinks links :
         {ModuleLinks::kAsLoaded, ModuleLinks::kResolved}) {
      EXPECT_EQ(ModulePathOf(address, links), std::nullopt);
      EXPECT_EQ(ModuleFolderOf(address, links), std::nullopt);
    }
  }
}

// Cuts before the last separator: C:\a\b.exe gives C:\a. Without a separator the whole text comes
// back.
std::wstring FolderOf(const std::wstring& path) {
  return path.substr(0, path.find_last_of(L"\\/"));
}

TEST(Win32Module, AnAddressInTheProgramGivesItsFolder) {
  const std::optional<std::wstring> program = ModuleFileName(nullptr);
  ASSERT_TRUE(program.has_value());
  EXPECT_EQ(ModulePathOf(&gAnchor, ModuleLinks::kAsLoaded), program);
  EXPECT_EQ(ModuleFolderOf(&gAnchor, ModuleLinks::kResolved),
            FolderOf(*program));
}

TEST(Win32Module, AnAddressInALibraryGivesThatLibrarysFolder) {
  const std::optional<std::wstring> program = ModuleFileName(nullptr);
  ASSERT_TRUE(program.has_value());
  std::wstring file = FolderOf(*program) + L"\\module\\";
  for (const char* c = WENDREL_TEST_MODULE_NAME; *c != '\0'; ++c) {
    // Widening by a cast holds for ASCII names.
    file.push_back(static_cast<wchar_t>(*c));
  }
  const HMODULE library = LoadLibraryW(file.c_str());
  ASSERT_NE(library, nullptr) << GetLastError();
  using Anchor = const void* (*)();
  FARPROC entry = GetProcAddress(library, "WendrelBaseTestAnchor");
  ASSERT_NE(entry, nullptr);
  Anchor anchor = nullptr;
  static_assert(sizeof anchor == sizeof entry);
  // Copying the bytes avoids a cast between unrelated function types; the assertion above
  // guarantees equal sizes.
  std::memcpy(&anchor, &entry, sizeof anchor);
  const void* inside = anchor();
  for (const ModuleLinks links :
       {ModuleLinks::kAsLoaded, ModuleLinks::kResolved}) {
    const std::optional<std::wstring> path = ModulePathOf(inside, links);
    ASSERT_TRUE(path.has_value());
    // Windows file names ignore case, so the spelling may differ from the one loaded.
    EXPECT_EQ(_wcsicmp(path->c_str(), file.c_str()), 0);
    const std::optional<std::wstring> folder = ModuleFolderOf(inside, links);
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(_wcsicmp(folder->c_str(), FolderOf(file).c_str()), 0);
    EXPECT_NE(*folder, FolderOf(*program));
  }
  // Comes last because `inside` points into the library's image.
  FreeLibrary(library);
}

}  // namespace
}  // namespace wendrel::base
