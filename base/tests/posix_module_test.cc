/*
 * Asks ModulePathOf and ModuleFolderOf which file an address belongs to, for addresses in a loaded
 * library, in the test program and in no module. The library's address comes from a function it
 * exports, found with dlsym; the program's is that of gProgramAnchor. One test forks and starts
 * this program again, and there the initializer of gReported writes its answer to a file and exits
 * before main, for the parent to read. Expected paths go through Real first, since the build or
 * temporary folder may itself be reached by a link.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/module.h"

namespace wendrel::base {
namespace {

// Only its address matters: it lies in the program's own data.
int gProgramAnchor = 0;

// Set only in the restarted child. In an ordinary run it is absent, the initializer below returns
// false and the tests go ahead.
constexpr char kReportVariable[] = "WENDREL_MODULE_TEST_REPORT";

// Started again by ProgramIsNamedByItsFileWhateverStartedIt under a bare
// name from another folder: it writes the folder it finds for its own code
// to the file named in the variable and ends before any test runs.
const bool gReported = [] {
  const char* report = getenv(kReportVariable);
  if (report == nullptr) {
    return false;
  }
  const std::optional<std::string> folder =
      ModuleFolderOf(&gProgramAnchor, ModuleLinks::kAsLoaded);
  FILE* out = std::fopen(report, "w");
  if (out != nullptr) {
    // A lookup that finds nothing writes "(none)", so the parent sees a plain mismatch and not an
    // empty report.
    std::fputs(folder ? folder->c_str() : "(none)", out);
    std::fclose(out);
  }
  // _exit flushes no stdio buffers, so the report has to be closed before it. The status is 0 even
  // if the report could not be opened; the parent notices that when it opens the file.
  _exit(0);
}();

// A path that realpath cannot resolve, such as one that does not exist, comes back unchanged.
std::string Real(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) != nullptr ? real : path;
}

// unique_ptr calls this only for a non-null handle, so a failed dlopen never reaches dlclose.
struct Closer {
  void operator()(void* handle) const noexcept { dlclose(handle); }
};
using Library = std::unique_ptr<void, Closer>;

// The address returned lies inside the library, so it is of use only while the caller still holds
// the Library. Null means that the symbol was not found.
const void* AnchorOf(void* library) {
  using Anchor = const void* (*)();
  void* entry = dlsym(library, "WendrelBaseTestAnchor");
  return entry != nullptr ? reinterpret_cast<Anchor>(entry)() : nullptr;
}

class PosixModule : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be an array that can be changed and
    // not a pointer to a literal.
    char pattern[] = "/tmp/wendrel-module-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    temp_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(temp_); }

  const std::string programFolder_ = Real(WENDREL_TEST_PROGRAM_FOLDER);
  // Members are initialized in the order of their declaration, so programFolder_ must stay above
  // this one.
  const std::string moduleFolder_ = Real(programFolder_ + "/module");
  std::string temp_;
};

TEST_F(PosixModule, AnAddressInALibraryGivesThatLibrarysFolder) {
  const std::string file = moduleFolder_ + "/" WENDREL_TEST_MODULE_NAME;
  const Library library(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  const void* anchor = AnchorOf(library.get());
  ASSERT_NE(anchor, nullptr);
  // The folder already went through Real, so following links changes nothing and both choices must
  // agree.
  for (const ModuleLinks links :
       {ModuleLinks::kAsLoaded, ModuleLinks::kResolved}) {
    EXPECT_EQ(ModulePathOf(anchor, links), file);
    EXPECT_EQ(ModuleFolderOf(anchor, links), moduleFolder_);
  }
  // Its code as well as its data.
  EXPECT_EQ(ModuleFolderOf(dlsym(library.get(), "WendrelBaseTestAnchor"),
                           ModuleLinks::kAsLoaded),
            moduleFolder_);
}

TEST_F(PosixModule, AnAddressInTheProgramGivesItsFolder) {
  EXPECT_EQ(ModuleFolderOf(&gProgramAnchor, ModuleLinks::kResolved),
            programFolder_);
  const std::optional<std::string> path =
      ModulePathOf(&gProgramAnchor, ModuleLinks::kAsLoaded);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(std::filesystem::path(*path).filename(), "wendrel_base_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(*path)) << *path;
}

TEST_F(PosixModule, ProgramIsNamedByItsFileWhateverStartedIt) {
  // Started by a bare name from another folder, as a shell does when it
  // finds the program in PATH: that name names no file there.
  const std::string report = temp_ + "/report";
  const std::string self = programFolder_ + "/wendrel_base_tests";
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The child moves to the temporary folder and passes a bare argv[0], while execl itself gets
    // the full path. Code that looked for argv[0] from the current folder would find nothing
    // there.
    if (chdir(temp_.c_str()) == 0 &&
        setenv(kReportVariable, report.c_str(), 1) == 0) {
      execl(self.c_str(), "wendrel_base_tests", static_cast<char*>(nullptr));
    }
    // Reached only when chdir, setenv or execl failed. It keeps the child from running on through
    // the tests as a second copy, and 127 makes the parent's status check fail.
    _exit(127);
  }
  int status = 0;
  // Waiting first ensures that the report is complete before it is read.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  FILE* in = std::fopen(report.c_str(), "r");
  ASSERT_NE(in, nullptr);
  char text[PATH_MAX + 16] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, in);
  std::fclose(in);
  EXPECT_EQ(std::string(text, n), programFolder_);
}

TEST_F(PosixModule, ALinkIsResolvedOnlyWhenAsked) {
  // A copy of its own, so that the loader does not match the library
  // already loaded by another test.
  std::filesystem::create_directory(temp_ + "/real");
  std::filesystem::create_directory(temp_ + "/links");
  // With the temporary folder resolved beforehand, link.so is the only link left in the path, so
  // the two choices can differ only by that one.
  const std::string real = Real(temp_) + "/real/copy.so";
  const std::string link = Real(temp_) + "/links/link.so";
  std::filesystem::copy_file(moduleFolder_ + "/" WENDREL_TEST_MODULE_NAME,
                             real);
  std::filesystem::create_symlink(real, link);
  const Library library(dlopen(link.c_str(), RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  const void* anchor = AnchorOf(library.get());
  EXPECT_EQ(ModulePathOf(anchor, ModuleLinks::kAsLoaded), link);
  EXPECT_EQ(ModulePathOf(anchor, ModuleLinks::kResolved), real);
  EXPECT_EQ(ModuleFolderOf(anchor, ModuleLinks::kAsLoaded),
            Real(temp_) + "/links");
  EXPECT_EQ(ModuleFolderOf(anchor, ModuleLinks::kResolved),
            Real(temp_) + "/real");
}

TEST_F(PosixModule, AnAddressOutsideEveryModuleHasNone) {
  int onTheStack = 0;
  const std::unique_ptr<int> onTheHeap = std::make_unique<int>(0);
  // Stack and heap memory can be read but comes from no module file, and 16 is an address that is
  // not null yet lies in no module. Each must give nullopt, not an empty path.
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

}  // namespace
}  // namespace wendrel::base
